// Time texts of the storyboard: the editor shows HH:MM:SS.mmm, highlights come as MM:SS.mmm. Reading is
// lenient about the decimal comma that subtitle tools write; anything unreadable counts as 0 so that a
// half-typed value never throws inside an input handler.

const whole = /^\d+$/
const decimal = /^\d+(\.\d+)?$/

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

function readNumber(value: unknown): number {
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

/**
 * HH:MM:SS(.fff) or MM:SS(.fff) to seconds; "," counts as ".". Any other shape gives 0, and a value that
 * is not text is read as a number.
 */
export function parseTimeText(value: unknown): number {
  if (typeof value !== 'string') return readNumber(value)
  const parts = value.trim().replace(/,/g, '.').split(':').map((p) => p.trim())
  if (parts.length !== 2 && parts.length !== 3) return 0
  const seconds = parts.at(-1)!
  const larger = parts.slice(0, -1)
  if (!decimal.test(seconds) || !larger.every((p) => whole.test(p))) return 0
  return larger.reduce((sum, p) => sum * 60 + Number(p), 0) * 60 + Number(seconds)
}

/** A range the cloud can store: not both empty, and the end after the start (an empty start is 0). */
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
