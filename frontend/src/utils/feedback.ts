// Toasts, dialogs and notifications for code outside components. The frame mounts a binder inside the
// UI library's providers that hands their APIs over here; until then calls fall back to the console.
import type { DialogApi, LoadingBarApi, MessageApi, NotificationApi } from 'naive-ui'

interface Feedback {
  message?: MessageApi
  dialog?: DialogApi
  notification?: NotificationApi
  loadingBar?: LoadingBarApi
}

export const feedback: Feedback = {}

export function bindFeedback(apis: Feedback) {
  Object.assign(feedback, apis)
}

export function toastError(text: string) {
  if (feedback.message) feedback.message.error(text)
  else console.error(text)
}

export function toastSuccess(text: string) {
  if (feedback.message) feedback.message.success(text)
  else console.log(text)
}

export function toastInfo(text: string) {
  if (feedback.message) feedback.message.info(text)
  else console.log(text)
}

export function toastWarning(text: string) {
  if (feedback.message) feedback.message.warning(text)
  else console.warn(text)
}
