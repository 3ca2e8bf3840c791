// WCAG contrast of rendered text: the element's computed text colour against the background it is drawn
// on, found by compositing the background colours of it and its ancestors (translucent layers let what
// is beneath show through, down to the page's own background).
import type { Locator } from '@playwright/test'

/** The contrast ratio (1–21) of the element's text against its composited background. */
export async function textContrast(text: Locator): Promise<number> {
  return text.evaluate((el: Element) => {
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
    const layers: number[][] = []
    for (let node: Element | null = el; node; node = node.parentElement) {
      const bg = parse(getComputedStyle(node).backgroundColor)
      if (bg[3] > 0) layers.push(bg)
      if (bg[3] >= 1) break
    }
    let background = [255, 255, 255, 1]
    for (const layer of layers.reverse()) background = over(layer, background)
    const fg = over(parse(getComputedStyle(el).color), background)
    const luminance = (c: number[]) => {
      const lin = (v: number) => {
        const s = v / 255
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
      }
      return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2])
    }
    const [l1, l2] = [luminance(fg), luminance(background)].sort((a, b) => b - a)
    return (l1 + 0.05) / (l2 + 0.05)
  })
}
