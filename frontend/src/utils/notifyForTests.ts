// Test support: a Notify that records what the user would have been told, as "kind text", and answers
// every warning question with `confirmAnswer`.
import type { Notify } from './notify'

export function recordNotify(confirmAnswer = true) {
  const said: string[] = []
  const asked: string[] = []
  const notify: Notify = {
    info: (t) => said.push(`info ${t}`),
    success: (t) => said.push(`success ${t}`),
    warning: (t) => said.push(`warning ${t}`),
    error: (t) => said.push(`error ${t}`),
    confirm: async (title, content) => {
      asked.push(`${title} ${content}`)
      return confirmAnswer
    },
  }
  return { said, asked, notify }
}
