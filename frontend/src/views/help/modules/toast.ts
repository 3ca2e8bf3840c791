// The help page's toasts: the shared ones.
export { toastError, toastSuccess, toastWarning } from '@/utils/feedback'
