// Rules of the settings form: the smallest window, the worker count and what a save writes.
import type { Config } from '@/api/settings'

export const minWidth = 1024
export const minHeight = 768
export const sizeTooSmallText = '窗口大小不能小于1024×768'

export const concurrencyOptions = [1, 2, 3, 4, 5].map((n) => ({ label: String(n), value: n }))

/** The number of tasks clipped at once: a whole number from 1 to 5, anything else is 1. */
export function normaliseConcurrency(value: unknown): number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= 5 ? value : 1
}

/** The refusal text for a window size, or the empty text when the size may be saved. */
export function sizeError(width: unknown, height: unknown): string {
  const ok = (v: unknown, min: number) => typeof v === 'number' && Number.isFinite(v) && v >= min
  return ok(width, minWidth) && ok(height, minHeight) ? '' : sizeTooSmallText
}

/** The record as loaded, with the worker count corrected. */
export function formFromConfig(config: Config): Config {
  return { ...config, concurrency: normaliseConcurrency(config.concurrency) }
}

/**
 * The record a save writes and whether the worker count changed against what was loaded (the queue
 * reads it only at start, so a change needs a restart). The theme is written as dark on every save.
 */
export function recordToSave(form: Config, loaded: Config): { record: Config; concurrencyChanged: boolean } {
  const concurrency = normaliseConcurrency(form.concurrency)
  return {
    record: { ...form, concurrency, theme: 'dark' },
    concurrencyChanged: concurrency !== normaliseConcurrency(loaded.concurrency),
  }
}

/** The text of a failed decoder installation: its message, its text form or its JSON text, in that order. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error && failure.message) return failure.message
  if (typeof failure === 'string' && failure) return failure
  if (failure && typeof failure === 'object') {
    const text = String(failure)
    if (text && text !== '[object Object]') return text
    try {
      const json = JSON.stringify(failure)
      if (json && json !== '{}') return json
    } catch {
      // fall through to the generic text
    }
  }
  return '未知错误'
}
