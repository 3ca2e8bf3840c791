// The cloud's highlight summary as rows of the highlight panel. The summary is JSON with up to four
// categories of moments; a model that answered in prose still gives one row per line.
import { formatMinutesSeconds, parseSummaryTime } from '@/utils/timeText'
import { rangeKey } from './highlightCache'

export interface HighlightRow {
  id: number
  start: string
  end: string
  description: string
  inserted: boolean
}

const categories = ['highlight', 'pain', 'romance', 'twist'] as const

type Item = Record<string, unknown>

function descriptionOf(item: Item): string {
  for (const field of ['picture', 'description', 'text']) {
    const value = item[field]
    if (typeof value === 'string' && value !== '') return value
  }
  return ''
}

function itemsOf(summary: Record<string, unknown>): Item[] {
  return categories.flatMap((name) => {
    const items = summary[name]
    return Array.isArray(items) ? items.filter((i): i is Item => typeof i === 'object' && i !== null) : []
  })
}

function rowsOfItems(items: Item[]): HighlightRow[] {
  const timed = items
    .map((item) => ({ item, start: parseSummaryTime(item.start), end: parseSummaryTime(item.end) }))
    .sort((a, b) => a.start - b.start)
  const seen = new Set<string>()
  const rows: HighlightRow[] = []
  for (const { item, start, end } of timed) {
    const row = { start: formatMinutesSeconds(start), end: formatMinutesSeconds(end) }
    const key = rangeKey(row.start, row.end)
    // The same moment often counts as both a highlight and a twist; it is offered once.
    if (seen.has(key)) continue
    seen.add(key)
    rows.push({ id: rows.length, ...row, description: descriptionOf(item), inserted: false })
  }
  return rows
}

function rowsOfText(text: string): HighlightRow[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((line, id) => ({ id, start: '00:00.000', end: '00:00.000', description: line, inserted: false }))
}

function parseObject(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text)
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

/** Rows sorted by start, each range once, marked when its key is among `inserted`. */
export function parseSummary(text: string, inserted: Set<string> = new Set()): HighlightRow[] {
  const summary = parseObject(text)
  const rows = summary ? rowsOfItems(itemsOf(summary)) : rowsOfText(text)
  for (const row of rows) row.inserted = inserted.has(rangeKey(row.start, row.end))
  return rows
}
