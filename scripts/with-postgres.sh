#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL cluster: initdb and pg_ctl from Debian's package, the
# cluster in a temporary folder, listening on 127.0.0.1 at a free port (no other address, trust login),
# stopped and removed when the command ends, whatever its outcome. PostgreSQL refuses to run as root, so
# as root the cluster runs as the postgres user.
# The command finds the server in CLOUD_TEST_POSTGRES (a libpq URL of its maintenance database).
#   usage: scripts/with-postgres.sh COMMAND [ARG...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }

bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
[ -x "$bin/initdb" ] || { echo "with-postgres: no PostgreSQL server found (Debian package postgresql)" >&2; exit 1; }

dir=$(mktemp -d /tmp/mireval-pg.XXXXXX)
as_owner=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  as_owner=(runuser -u postgres --)
  chown postgres: "$dir"
fi
chmod 700 "$dir"

stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U "$owner" --auth=trust --encoding=UTF8 --no-locale >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# A cluster for tests: nothing it holds must survive a crash, so nothing waits for the disk.
"${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
  -o "-h 127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
  start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }

export CLOUD_TEST_POSTGRES="postgresql://$owner@127.0.0.1:$port/postgres"
echo "with-postgres: $CLOUD_TEST_POSTGRES"
"$@"
