#!/usr/bin/env python3
"""Several cloud instances behind one address: a TCP proxy on 127.0.0.1 that hands each new connection
to the next backend port in turn, skipping a backend that refuses it (a stopped instance). SIGUSR1 takes
the last backend still in rotation out of it, as a load balancer drains an instance before it is stopped:
connections already made stay until either side ends them.

usage: round_robin_proxy.py BACKEND_PORT... ; prints "listening on PORT" once it accepts connections.
"""
import asyncio
import itertools
import signal
import sys


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        writer.close()


async def main(ports):
    turn = itertools.count()
    asyncio.get_running_loop().add_signal_handler(signal.SIGUSR1, lambda: len(ports) > 1 and ports.pop())

    async def serve(client_reader, client_writer):
        first = next(turn)
        for i in range(len(ports)):
            port = ports[(first + i) % len(ports)]
            try:
                backend_reader, backend_writer = await asyncio.open_connection("127.0.0.1", port)
                break
            except OSError:
                continue
        else:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, backend_writer), pipe(backend_reader, client_writer))

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print("listening on", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main([int(p) for p in sys.argv[1:]]))
