// A message API for unit tests: every toast is handed to `say` and leaves the screen at once, so the
// same sentence may be said again straight after.
import type { MessageApi } from 'naive-ui'

type Say = (kind: string, text: string) => unknown

export function passingMessages(say: Say): MessageApi {
  const show = (kind: string) => (text: string, options?: { onAfterLeave?: () => void }) => {
    say(kind, text)
    options?.onAfterLeave?.()
  }
  return { error: show('error'), success: show('success'), warning: show('warning'), info: show('info') } as unknown as MessageApi
}
