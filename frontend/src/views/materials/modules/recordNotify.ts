// Test support: a notify that records what the user would have been told, as "kind text".
import type { Notify } from './notify'

export function recordNotify() {
  const said: string[] = []
  const notify: Notify = {
    info: (t) => said.push(`info ${t}`),
    success: (t) => said.push(`success ${t}`),
    warning: (t) => said.push(`warning ${t}`),
    error: (t) => said.push(`error ${t}`),
  }
  return { said, notify }
}
