// Article bodies are HTML from the cloud's editors, shown inside a page that can call the backend
// (delete files, run the updater). Only plain formatting survives: no scripts, handlers, frames,
// forms or script addresses, so a tampered article cannot reach the bound services.
import DOMPurify from 'dompurify'

/** Addresses a link may lead to: web pages and mail only. */
export function isWebAddress(value: string): boolean {
  return /^(https?:|mailto:)/i.test(value.trim())
}

const config = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'option', 'video', 'audio', 'source'],
  FORBID_ATTR: ['target', 'action', 'formaction', 'srcset'],
  // Relative addresses would resolve against the application's own origin; only web and mail links.
  ALLOWED_URI_REGEXP: /^(?:https?:|mailto:)/i,
}

/** The HTML with everything but plain formatting removed. */
export function safeHtml(html: string): string {
  if (!html) return ''
  return DOMPurify.sanitize(html, config)
}
