// Dotted version texts compared part by part as numbers; a part that is not a number counts as 0 and a
// missing part as 0, so "2.2" equals "2.2.0" and "2.2.10" is newer than "2.2.2".
function parts(version: string): number[] {
  return String(version ?? '')
    .split('.')
    .map((p) => {
      const n = Number(p.trim())
      return p.trim() !== '' && Number.isFinite(n) ? n : 0
    })
}

/** Negative when a is older than b, 0 when equal, positive when newer. */
export function compareVersions(a: string, b: string): number {
  const pa = parts(a)
  const pb = parts(b)
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const diff = (pa[i] ?? 0) - (pb[i] ?? 0)
    if (diff !== 0) return diff
  }
  return 0
}

export function isNewerVersion(candidate: string, running: string): boolean {
  return compareVersions(candidate, running) > 0
}
