// Toasts of the materials library, through the frame's bound UI library providers; without them (unit
// tests, a bare mount) texts go to the console.
import { toastError, toastInfo, toastSuccess, toastWarning } from '@/utils/feedback'

export const notify = {
  info: toastInfo,
  success: toastSuccess,
  warning: toastWarning,
  error: toastError,
}

export type Notify = typeof notify
