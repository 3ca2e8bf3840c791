// The help page's toasts: the shared ones plus a warning, which the shared helpers do not offer.
import { feedback, toastError, toastSuccess } from '@/utils/feedback'

export { toastError, toastSuccess }

export function toastWarning(text: string) {
  if (feedback.message) feedback.message.warning(text)
  else console.warn(text)
}
