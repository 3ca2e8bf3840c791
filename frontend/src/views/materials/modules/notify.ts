// Toasts and the warning confirmation of the materials library, through the frame's bound UI library
// providers; without them (unit tests, a bare mount) texts go to the console and confirmations use the
// browser's own dialog.
import { feedback, toastError, toastInfo, toastSuccess, toastWarning } from '@/utils/feedback'

export const notify = {
  info: toastInfo,
  success: toastSuccess,
  warning: toastWarning,
  error: toastError,
}

export type Notify = typeof notify

export interface WarningQuestion {
  title: string
  content: string
  positiveText: string
  negativeText: string
}

/** Resolves true when the user confirms. */
export function confirmWarning(q: WarningQuestion): Promise<boolean> {
  if (!feedback.dialog) return Promise.resolve(window.confirm(`${q.title}\n${q.content}`))
  return new Promise((resolve) => {
    feedback.dialog!.warning({
      ...q,
      onPositiveClick: () => resolve(true),
      onNegativeClick: () => resolve(false),
      onClose: () => resolve(false),
      onMaskClick: () => resolve(false),
    })
  })
}
