// The audio cutter's records and its refusals: script lines of the material, rows of the cut list, and
// the length checks of batch extraction and of saving.
import { parseTimeText, rangeLength, rangeToSeconds, round3 } from '@/utils/timeText'

/** A script line as the cloud sends it in the material's `scripts`. */
export interface RawScriptLine {
  start?: string
  end?: string
  text?: string
}

export interface ScriptLine {
  start: number
  end: number
  duration: number
  /** The start text, "-" and the end text. */
  timestamp: string
  speech: string
  selected: boolean
}

export interface CutRow {
  /** Stable identity for drag reordering; never shown. */
  key: number
  start: number | null
  duration: number | null
  /** The extracted file; empty until extracted. */
  outpath: string
  narration: string
}

/** Samples for cloning must be at least this long. */
export const shortestSampleSeconds = 8
export const defaultMaximumSeconds = 20

let nextKey = 1

export function newCutRow(fields: Partial<Omit<CutRow, 'key'>> = {}): CutRow {
  return { key: nextKey++, start: 0, duration: 5, outpath: '', narration: '', ...fields }
}

export function scriptLinesFrom(raw: RawScriptLine[]): ScriptLine[] {
  return raw.map((line) => {
    const startText = line.start ?? ''
    const endText = line.end ?? ''
    const start = parseTimeText(startText, 'loose')
    const end = parseTimeText(endText, 'loose')
    return {
      start,
      end,
      duration: round3(end - start),
      timestamp: `${startText}-${endText}`,
      speech: line.text ?? '',
      selected: false,
    }
  })
}

/** The seconds a line's extraction takes, by its timestamp text. */
export function lineRange(line: ScriptLine) {
  const range = rangeToSeconds(line.timestamp)
  return { ...range, length: rangeLength(range) }
}

/** The refusal of a batch extraction whose lines together exceed the maximum, or null. */
export function batchRefusal(lines: ScriptLine[], maximum: number): string | null {
  const total = lines.reduce((sum, line) => sum + lineRange(line).length, 0)
  if (total <= maximum) return null
  return `所选片段总时长(${total.toFixed(1)}秒)超过最大限制(${maximum}秒)`
}

/** The measured total, one decimal; the rows' own durations when nothing could be measured. */
export function sampleTotal(measured: number[], rows: CutRow[]): number {
  const sum = (values: number[]) => values.reduce((a, b) => a + b, 0)
  const real = Math.round(sum(measured) * 10) / 10
  if (real !== 0) return real
  return Math.round(sum(rows.map((r) => r.duration ?? 0)) * 10) / 10
}

/** The refusal of a sample of `total` seconds, or null when it may be saved. */
export function saveRefusal(total: number, maximum: number): string | null {
  if (total < shortestSampleSeconds) return `音频总时长${total}秒，不能少于${shortestSampleSeconds}秒`
  if (maximum > 0 && total > maximum) return `音频总时长${total}秒，超过最大限制${maximum}秒`
  return null
}

export function narrationOf(rows: CutRow[]): string {
  return rows
    .map((r) => r.narration)
    .filter((text) => text !== '')
    .join(' ')
}
