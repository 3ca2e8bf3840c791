// Opening addresses of the help page in the system browser.
import { win } from '@/bridge'
import { errorText } from '@/api/client'
import { toastError, toastWarning } from './toast'
import { isWebAddress } from './safeHtml'

/** The showcase document opened by "案例展示"; an empty address makes the button warn instead. */
export const showcaseUrl: string = import.meta.env.VITE_SHOWCASE_URL ?? 'https://www.mireval.com/showcase'

/**
 * Opens a web address from the cloud in the system browser. Other schemes (file:, custom protocol
 * handlers) would let a cloud record start local programs, so they are refused like a failed open.
 */
export function openExternal(url: string) {
  try {
    if (!isWebAddress(url)) throw new Error(`不支持的链接地址: ${url}`)
    win.openURL(url.trim())
  } catch (e) {
    toastError(`打开链接失败：${errorText(e)}`)
  }
}

export function openShowcase() {
  if (!showcaseUrl.trim()) {
    toastWarning('案例展示链接未配置')
    return
  }
  openExternal(showcaseUrl)
}
