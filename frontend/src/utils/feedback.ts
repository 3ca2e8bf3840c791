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

// Texts on screen now. Loads that fail for one reason (no login yet, the cloud unreachable) would each
// say the same sentence; it is shown once, and may come again once it has gone.
const onScreen = new Set<string>()

export function bindFeedback(apis: Feedback) {
  Object.assign(feedback, apis)
  onScreen.clear()
}

export type ToastKind = 'info' | 'success' | 'warning' | 'error'

export interface ToastOptions {
  duration?: number
  closable?: boolean
}

export function toast(kind: ToastKind, text: string, options: ToastOptions = {}) {
  if (!feedback.message) {
    if (kind === 'error') console.error(text)
    else if (kind === 'warning') console.warn(text)
    else console.log(text)
    return
  }
  if (onScreen.has(text)) return
  onScreen.add(text)
  feedback.message[kind](text, { ...options, onAfterLeave: () => onScreen.delete(text) })
}

export const toastError = (text: string) => toast('error', text)
export const toastSuccess = (text: string) => toast('success', text)
export const toastInfo = (text: string) => toast('info', text)
export const toastWarning = (text: string) => toast('warning', text)

export interface Question {
  title: string
  content: string
  positiveText?: string
  negativeText?: string
}

/**
 * Asks a yes/no question in the UI library's warning dialog; resolves true only when the user confirms
 * (closing the dialog or clicking beside it is a no). Before the frame has bound the providers (unit
 * tests, a bare mount) the browser's own dialog asks.
 */
export function confirm(q: Question): Promise<boolean> {
  const { title, content, positiveText = '确定', negativeText = '取消' } = q
  if (!feedback.dialog) return Promise.resolve(window.confirm(`${title}\n${content}`))
  return new Promise((resolve) => {
    feedback.dialog!.warning({
      title,
      content,
      positiveText,
      negativeText,
      onPositiveClick: () => resolve(true),
      onNegativeClick: () => resolve(false),
      onClose: () => resolve(false),
      onMaskClick: () => resolve(false),
    })
  })
}
