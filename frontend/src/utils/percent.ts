// Percentages the backend reports for long work, as the page shows them.

/** A whole percentage within 0–100, or null when `value` is not a number. */
export function wholePercent(value: unknown): number | null {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null
  return Math.min(100, Math.max(0, Math.round(value)))
}

/** `text` followed by the percentage when one is known: "上传视频 42%". */
export function withPercent(text: string, percent: number | null | undefined): string {
  const whole = wholePercent(percent)
  return whole === null ? text : `${text} ${whole}%`
}
