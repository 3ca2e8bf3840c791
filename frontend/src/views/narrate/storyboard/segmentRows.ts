// Rows of the storyboard table and the checks made before a row is saved and before the task runs again.
import { formatTimeText, isValidRange, parseTimeText } from '@/utils/timeText'
import type { CloudSegment, SegmentUpdate } from '@/api/storyboard'

export interface SegmentRow {
  id: number
  taskid?: number
  /** Time texts HH:MM:SS.mmm as the user edits them. */
  start: string
  end: string
  narration: string
  /** 0 a narrated segment, 1 a segment that keeps the source sound. */
  ost: 0 | 1
  speechdir: string
  modified: boolean
  /** Counts edits, so that a save answered after a later edit does not mark that edit saved. */
  revision: number
}

export function rowFromCloud(s: CloudSegment): SegmentRow {
  return {
    id: s.id,
    taskid: s.taskid,
    start: formatTimeText(parseTimeText(s.start)),
    end: formatTimeText(parseTimeText(s.end)),
    narration: s.narration ?? '',
    ost: s.ost === 1 ? 1 : 0,
    speechdir: s.speechdir ?? '',
    modified: false,
    revision: 0,
  }
}

export function newRow(id: number, fields: Partial<Pick<SegmentRow, 'start' | 'end' | 'ost'>> = {}): SegmentRow {
  return { id, start: '', end: '', narration: '', ost: 0, speechdir: '', modified: true, revision: 0, ...fields }
}

export function updateOf(row: SegmentRow): SegmentUpdate {
  return {
    id: row.id,
    start: parseTimeText(row.start),
    end: parseTimeText(row.end),
    narration: row.narration,
    speechdir: row.speechdir,
    ost: row.ost,
  }
}

const lacksNarration = (row: SegmentRow) => row.ost === 0 && row.narration.trim() === ''

/** Why a row cannot be saved, or null. */
export function saveBlocker(row: SegmentRow): string | null {
  if (!isValidRange(row.start, row.end)) return '时间格式不正确，请检查开始与结束时间'
  if (lacksNarration(row)) return '解说内容不能为空'
  return null
}

/** Why the storyboard cannot be handed on yet, naming rows by their shown number, or null. */
export function finishBlocker(rows: SegmentRow[]): string | null {
  const unsaved = rows.flatMap((row, i) => (row.modified ? [`第${i + 1}条`] : []))
  if (unsaved.length > 0) return `${unsaved.join('、')}未保存，请先保存`
  for (const [i, row] of rows.entries()) {
    if (!isValidRange(row.start, row.end)) return `第${i + 1}个分镜时间戳格式不正确，请检查`
    if (lacksNarration(row)) return `第${i + 1}个分镜解说内容为空`
  }
  return null
}
