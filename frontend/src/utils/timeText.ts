// Time texts as seconds and back. Two readings share one way of splitting a text into its clock fields
// ("HH:MM:SS", the seconds' decimals after "," as subtitle tools write them, else after the last "."):
//  - 'clock', for what the user types in the storyboard: HH:MM:SS(.fff) or MM:SS(.fff) exactly, any
//    other shape 0, so that a half-typed value never throws inside an input handler;
//  - 'loose', for the timestamps of a material's script lines: one to three fields ("00:01:02,500",
//    "1:02.5", "62"), unreadable fields and decimals counting 0, rounded to milliseconds.

/** How a time text is read; see the top of this file. */
export type TimeTextReading = 'clock' | 'loose'

export interface SecondsRange {
  start: number
  end: number
}

interface ClockFields {
  /** The fields before the decimals, split at ":" and trimmed. */
  fields: string[]
  /** The digits after the decimal mark; null when the text has no mark. */
  decimals: string | null
}

const digits = /^\d+$/

function clockFields(text: string): ClockFields {
  const trimmed = text.trim()
  const comma = trimmed.indexOf(',')
  const mark = comma >= 0 ? comma : trimmed.lastIndexOf('.')
  const whole = mark >= 0 ? trimmed.slice(0, mark) : trimmed
  return {
    fields: whole.split(':').map((f) => f.trim()),
    decimals: mark >= 0 ? trimmed.slice(mark + 1).trim() : null,
  }
}

function readNumber(value: unknown): number {
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

/** Rounded to milliseconds, the precision the cutter hands to the backend. */
export function round3(seconds: number): number {
  return Math.round(seconds * 1000) / 1000
}

function readClock({ fields, decimals }: ClockFields): number {
  if (fields.length !== 2 && fields.length !== 3) return 0
  if (!fields.every((f) => digits.test(f)) || (decimals !== null && !digits.test(decimals))) return 0
  const seconds = Number(decimals === null ? fields.at(-1) : `${fields.at(-1)}.${decimals}`)
  return fields.slice(0, -1).reduce((sum, f) => sum * 60 + Number(f), 0) * 60 + seconds
}

function readLoose({ fields, decimals }: ClockFields): number {
  const parts = fields.map(readNumber)
  const fraction = decimals !== null && digits.test(decimals) ? Number(`0.${decimals}`) : 0
  let seconds = 0
  if (parts.length === 3) seconds = parts[0] * 3600 + parts[1] * 60 + parts[2]
  else if (parts.length === 2) seconds = parts[0] * 60 + parts[1]
  else if (parts.length === 1) seconds = parts[0]
  return round3(seconds + fraction)
}

/** A time text as seconds by `reading`; a value that is not text is read as a number (0 when it is none). */
export function parseTimeText(value: unknown, reading: TimeTextReading = 'clock'): number {
  if (typeof value !== 'string') return readNumber(value)
  const fields = clockFields(value)
  return reading === 'clock' ? readClock(fields) : readLoose(fields)
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0')
}

function wholeMilliseconds(seconds: number): number {
  return Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds * 1000) : 0
}

function secondsPart(ms: number): string {
  return `${pad(Math.floor(ms / 1000) % 60, 2)}.${pad(ms % 1000, 3)}`
}

/** Seconds as HH:MM:SS.mmm, the fraction rounded to whole milliseconds. */
export function formatTimeText(seconds: number): string {
  const ms = wholeMilliseconds(seconds)
  const hours = Math.floor(ms / 3_600_000)
  const minutes = Math.floor(ms / 60_000) % 60
  return `${pad(hours, 2)}:${pad(minutes, 2)}:${secondsPart(ms)}`
}

/** Seconds as MM:SS.mmm; the minutes grow beyond 59 for long videos. */
export function formatMinutesSeconds(seconds: number): string {
  const ms = wholeMilliseconds(seconds)
  return `${pad(Math.floor(ms / 60_000), 2)}:${secondsPart(ms)}`
}

/** "12.5秒" below a minute, "1分2.5秒" from a minute on. */
export function formatDuration(seconds: number): string {
  if (seconds < 60) return `${seconds.toFixed(1)}秒`
  const minutes = Math.floor(seconds / 60)
  return `${minutes}分${(seconds - minutes * 60).toFixed(1)}秒`
}

/** A storyboard range the cloud can store: not both empty, and the end after the start (an empty start is 0). */
export function isValidRange(start: string, end: string): boolean {
  if (start.trim() === '' && end.trim() === '') return false
  return parseTimeText(end) > parseTimeText(start)
}

/** Times of a highlight summary: MM:SS text, else seconds as text or number; unreadable gives 0. */
export function parseSummaryTime(value: unknown): number {
  if (typeof value === 'string' && value.split(':').length === 2) return parseTimeText(value)
  if (typeof value === 'string') return value.trim() === '' ? 0 : readNumber(value.trim().replace(/,/g, '.'))
  return readNumber(value)
}

function splitRange(text: string): string[] {
  for (const separator of ['-', '~', '到']) {
    if (text.includes(separator)) return text.split(separator)
  }
  return [text]
}

/**
 * A script line's "start-end", "start~end" or "start到end", read loosely; anything else is 0 to 0. An end
 * not after the start becomes start + 5 s.
 */
export function rangeToSeconds(text: string): SecondsRange {
  const parts = splitRange(text)
  if (parts.length !== 2) return { start: 0, end: 0 }
  const start = parseTimeText(parts[0], 'loose')
  let end = parseTimeText(parts[1], 'loose')
  if (end <= start) {
    console.warn('时间戳格式无效: ', text)
    end = round3(start + 5)
  }
  return { start, end }
}

export function rangeLength(range: SecondsRange): number {
  return round3(range.end - range.start)
}
