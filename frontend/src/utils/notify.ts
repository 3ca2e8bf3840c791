// What a screen's rules tell the user: toasts and the warning question, through the frame's UI library
// providers (the console and the browser's own dialog before they are bound). The rules take a Notify so
// that tests can record what would have been said (notifyForTests.ts).
import { confirm, toast, toastError, toastSuccess, toastWarning } from '@/utils/feedback'

export interface Notify {
  info(text: string, durationMs?: number): void
  success(text: string): void
  warning(text: string): void
  error(text: string): void
  /** Resolves true when the user confirms the warning question. */
  confirm(title: string, content: string): Promise<boolean>
}

export const notify: Notify = {
  info: (text, durationMs) => toast('info', text, durationMs === undefined ? {} : { duration: durationMs }),
  success: toastSuccess,
  warning: toastWarning,
  error: toastError,
  confirm: (title, content) => confirm({ title, content }),
}
