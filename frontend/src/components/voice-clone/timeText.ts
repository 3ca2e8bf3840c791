// Time texts of script lines ("00:01:02,500", "1:02.5", "62") and ranges of two of them, as seconds.

export interface SecondsRange {
  start: number
  end: number
}

/** Rounded to milliseconds, the precision the cutter hands to the backend. */
export function round3(seconds: number): number {
  return Math.round(seconds * 1000) / 1000
}

function readPart(text: string): number {
  const value = Number(text.trim())
  return Number.isFinite(value) ? value : 0
}

function readFraction(digits: string): number {
  if (!/^\d+$/.test(digits.trim())) return 0
  return Number(`0.${digits.trim()}`)
}

/** Splits off the decimal seconds: after "," (subtitle style) or else after the last ".". */
function splitFraction(text: string): [string, number] {
  const comma = text.indexOf(',')
  if (comma >= 0) return [text.slice(0, comma), readFraction(text.slice(comma + 1))]
  const dot = text.lastIndexOf('.')
  if (dot >= 0) return [text.slice(0, dot), readFraction(text.slice(dot + 1))]
  return [text, 0]
}

/** Hours, minutes and seconds (3 parts), minutes and seconds (2) or seconds (1); unreadable parts count 0. */
export function timeToSeconds(text: string): number {
  const [whole, fraction] = splitFraction(text.trim())
  const parts = whole.split(':').map(readPart)
  let seconds = 0
  if (parts.length === 3) seconds = parts[0] * 3600 + parts[1] * 60 + parts[2]
  else if (parts.length === 2) seconds = parts[0] * 60 + parts[1]
  else if (parts.length === 1) seconds = parts[0]
  return round3(seconds + fraction)
}

function splitRange(text: string): string[] {
  for (const separator of ['-', '~', '到']) {
    if (text.includes(separator)) return text.split(separator)
  }
  return [text]
}

/** "start-end", "start~end" or "start到end"; anything else is 0 to 0. An end not after the start becomes start + 5 s. */
export function rangeToSeconds(text: string): SecondsRange {
  const parts = splitRange(text)
  if (parts.length !== 2) return { start: 0, end: 0 }
  const start = timeToSeconds(parts[0])
  let end = timeToSeconds(parts[1])
  if (end <= start) {
    console.warn('时间戳格式无效: ', text)
    end = round3(start + 5)
  }
  return { start, end }
}

export function rangeLength(range: SecondsRange): number {
  return round3(range.end - range.start)
}

/** "12.5秒" below a minute, "1分2.5秒" from a minute on. */
export function formatDuration(seconds: number): string {
  if (seconds < 60) return `${seconds.toFixed(1)}秒`
  const minutes = Math.floor(seconds / 60)
  return `${minutes}分${(seconds - minutes * 60).toFixed(1)}秒`
}
