// WCAG contrast of rendered text: the element's computed text colour against the background it is drawn
// on, found by compositing the background colours of it and its ancestors (translucent layers let what
// is beneath show through, down to the page's own background).
import type { Locator } from '@playwright/test'

/** A piece of text and its contrast ratio (1–21). */
export interface TextContrast {
  text: string
  ratio: number
}

// Runs in the page: the element itself (`every` false), or every visible element under it that holds text
// of its own (`every` true). Left out, as WCAG leaves them out: disabled controls and what lies dimmed under
// a loading spinner (inactive), and samples of a subtitle style in its own colours (a picture of the style).
function measure(root: Element, every: boolean): { text: string; ratio: number }[] {
  const parse = (c: string): number[] => {
    const m = c.match(/rgba?\(([^)]+)\)/)
    if (!m) return [0, 0, 0, 0]
    const parts = m[1].split(/[,\s/]+/).filter(Boolean).map(Number)
    return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1]
  }
  const over = (top: number[], below: number[]): number[] => {
    const a = top[3] + below[3] * (1 - top[3])
    if (a === 0) return [0, 0, 0, 0]
    const mix = (i: number) => (top[i] * top[3] + below[i] * below[3] * (1 - top[3])) / a
    return [mix(0), mix(1), mix(2), a]
  }
  const luminance = (c: number[]) => {
    const lin = (v: number) => {
      const s = v / 255
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
    }
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2])
  }
  const ratioOf = (el: Element) => {
    const layers: number[][] = []
    for (let node: Element | null = el; node; node = node.parentElement) {
      const bg = parse(getComputedStyle(node).backgroundColor)
      if (bg[3] > 0) layers.push(bg)
      if (bg[3] >= 1) break
    }
    let background = [255, 255, 255, 1]
    for (const layer of layers.reverse()) background = over(layer, background)
    const style = getComputedStyle(el)
    // Opacity of the text's own element and its ancestors fades the text into what is beneath.
    let opacity = 1
    for (let node: Element | null = el; node; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity)
    const colour = parse(style.color)
    const fg = over([colour[0], colour[1], colour[2], colour[3] * opacity], background)
    const [l1, l2] = [luminance(fg), luminance(background)].sort((a, b) => b - a)
    return (l1 + 0.05) / (l2 + 0.05)
  }
  const ownText = (el: Element) =>
    [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent ?? '').join('').trim()
  const disabled = (el: Element) =>
    !!el.closest('[disabled], [aria-disabled="true"], .n-button--disabled, .n-radio--disabled, .n-checkbox--disabled, ' +
      '.n-input--disabled, .n-base-selection--disabled, .n-pagination-item--disabled, .n-spin-content--spinning, ' +
      '[data-style-sample]')
  const visible = (el: Element) => {
    const box = el.getBoundingClientRect()
    return box.width > 0 && box.height > 0 && getComputedStyle(el).visibility !== 'hidden'
  }
  if (!every) return [{ text: ownText(root) || (root.textContent ?? '').trim(), ratio: ratioOf(root) }]
  return [root, ...root.querySelectorAll('*')]
    .filter((el) => ownText(el) !== '' && visible(el) && !disabled(el))
    .map((el) => ({ text: ownText(el).slice(0, 40), ratio: ratioOf(el) }))
}

// Runs in the page: waits out every fade or colour change under way on the element, inside it or above it,
// since a text measured mid-transition reads darker or paler than it stays. Spinners loop for ever and are
// left running.
async function settle(root: Element): Promise<void> {
  const related = (a: Animation) => {
    const target = (a.effect as KeyframeEffect | null)?.target
    return !!target && (target.contains(root) || root.contains(target))
  }
  const ends = (a: Animation) => a.effect?.getComputedTiming().endTime !== Infinity
  const running = document.getAnimations().filter((a) => related(a) && ends(a))
  await Promise.all(running.map((a) => a.finished.catch(() => undefined)))
}

/** The contrast ratio (1–21) of the element's text against its composited background. */
export async function textContrast(text: Locator): Promise<number> {
  await text.evaluate(settle)
  return (await text.evaluate(measure, false))[0].ratio
}

/** Every visible piece of text in `root` whose contrast is below `minimum` (WCAG AA: 4.5 for text). */
export async function lowContrastTexts(root: Locator, minimum = 4.5): Promise<TextContrast[]> {
  await root.evaluate(settle)
  const all = await root.evaluate(measure, true)
  return all.filter((t) => t.ratio < minimum).map((t) => ({ text: t.text, ratio: Math.round(t.ratio * 100) / 100 }))
}
