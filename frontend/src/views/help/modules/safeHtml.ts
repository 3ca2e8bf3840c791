// Article bodies are HTML from the cloud's editors, shown inside a page that can call the backend
// (delete files, run the updater). Only plain formatting survives: no scripts, handlers, frames,
// forms or script addresses, so a tampered article cannot reach the bound services.

const droppedWithContent = new Set([
  'script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'form', 'input', 'button',
  'textarea', 'select', 'option', 'link', 'meta', 'base', 'svg', 'math', 'template', 'noscript', 'title', 'head',
])

const keptTags = new Set([
  'a', 'b', 'blockquote', 'br', 'caption', 'code', 'div', 'em', 'figcaption', 'figure', 'h1', 'h2', 'h3', 'h4',
  'h5', 'h6', 'hr', 'i', 'img', 'li', 'ol', 'p', 'pre', 's', 'small', 'span', 'strong', 'sub', 'sup', 'table',
  'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'u', 'ul',
])

const keptAttributes = new Set(['title', 'alt', 'width', 'height', 'align', 'colspan', 'rowspan', 'style'])

/** Addresses a link may lead to: web pages and mail only. */
export function isWebAddress(value: string): boolean {
  return /^(https?:|mailto:)/i.test(value.trim())
}

function isSafeImageSource(value: string): boolean {
  return /^https?:/i.test(value.trim()) || /^data:image\/(png|jpe?g|gif|webp);/i.test(value.trim())
}

// CSS cannot run script in today's engines, but old expression() and url(javascript:) forms can.
function isSafeStyle(value: string): boolean {
  return !/expression\s*\(|javascript:|url\s*\(\s*['"]?\s*(?!https?:|data:image\/)/i.test(value)
}

function cleanAttributes(element: Element) {
  const tag = element.tagName.toLowerCase()
  for (const { name, value } of [...element.attributes]) {
    const key = name.toLowerCase()
    const keep =
      (keptAttributes.has(key) && (key !== 'style' || isSafeStyle(value))) ||
      (tag === 'a' && key === 'href' && isWebAddress(value)) ||
      (tag === 'img' && key === 'src' && isSafeImageSource(value))
    if (!keep) element.removeAttribute(name)
  }
}

function cleanChildren(parent: Node) {
  for (const child of [...parent.childNodes]) {
    if (child.nodeType === Node.COMMENT_NODE) {
      child.remove()
      continue
    }
    if (child.nodeType !== Node.ELEMENT_NODE) continue
    const element = child as Element
    const tag = element.tagName.toLowerCase()
    if (droppedWithContent.has(tag)) {
      element.remove()
      continue
    }
    cleanChildren(element)
    if (keptTags.has(tag)) cleanAttributes(element)
    else element.replaceWith(...element.childNodes)
  }
}

/** The HTML with everything but plain formatting removed; unknown tags give up their text. */
export function safeHtml(html: string): string {
  if (!html) return ''
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html')
  cleanChildren(doc.body)
  return doc.body.innerHTML
}
