// The storyboard of one task while the editor is open: loading, editing, saving, deleting, adding,
// reordering and inserting highlights. Requests are not serialised; each answer touches only its own row.
import { ref } from 'vue'
import { errorText, isOk } from '@/api/client'
import { toastError, toastSuccess, toastWarning } from '@/utils/feedback'
import { addSegment, deleteSegment, segmentList, sortSegments, updateSegment } from '@/api/storyboard'
import { newRow, rowFromCloud, saveBlocker, updateOf, type SegmentRow } from './segmentRows'
import { formatTimeText, parseTimeText } from '@/utils/timeText'

export interface HighlightInsert {
  start: string
  end: string
  narration: string
}

/** Runs a cloud exchange; anything thrown on the way is shown with the screen's prefix. */
async function attempt(prefix: string, work: () => Promise<void>) {
  try {
    await work()
  } catch (e) {
    toastError(`${prefix}${errorText(e)}`)
  }
}

export function useSegmentEditor() {
  const rows = ref<SegmentRow[]>([])
  const loading = ref(false)
  let taskId = 0

  function forget() {
    taskId = 0
    rows.value = []
  }

  async function load(id: number) {
    taskId = id
    loading.value = true
    await attempt('提交错误:', async () => {
      const answer = await segmentList(id)
      // An answer for a task the editor has left since is of no use.
      if (taskId !== id) return
      if (isOk(answer)) rows.value = (answer.list ?? []).map(rowFromCloud)
    })
    loading.value = false
  }

  function touch(row: SegmentRow) {
    row.modified = true
    row.revision += 1
  }

  function toggleSound(row: SegmentRow) {
    row.ost = row.ost === 0 ? 1 : 0
    touch(row)
  }

  async function save(row: SegmentRow) {
    const blocker = saveBlocker(row)
    if (blocker) {
      toastWarning(blocker)
      return
    }
    const revision = row.revision
    await attempt('提交错误:', async () => {
      const answer = await updateSegment(updateOf(row))
      if (!isOk(answer)) return
      toastSuccess('保存成功')
      if (row.revision === revision) row.modified = false
    })
  }

  async function remove(row: SegmentRow) {
    await attempt('提交错误:', async () => {
      const answer = await deleteSegment(row.id)
      if (!isOk(answer)) return
      toastSuccess('删除成功')
      rows.value = rows.value.filter((r) => r !== row)
    })
  }

  /** A new segment of `intoTask`; it joins the shown rows only when that task is the one open. */
  async function appendNew(fields: Parameters<typeof newRow>[1], intoTask = taskId): Promise<SegmentRow | null> {
    const answer = await addSegment(intoTask)
    if (!isOk(answer)) return null
    const row = newRow(Number(answer.data?.id), fields)
    if (intoTask !== taskId) return row
    rows.value.push(row)
    // The reactive copy is the one the table edits and the answers must update.
    return rows.value.at(-1)!
  }

  async function add() {
    await attempt('提交错误:', async () => {
      if (await appendNew({})) toastSuccess('新增分镜成功')
    })
  }

  /**
   * The highlight panel outlives the editor, so a highlight goes to the task the panel was opened for,
   * which may no longer be the one shown.
   */
  async function insertHighlight(highlight: HighlightInsert, intoTask = taskId) {
    let row: SegmentRow | null = null
    await attempt('插入错误:', async () => {
      const fields = {
        start: formatTimeText(parseTimeText(highlight.start)),
        end: formatTimeText(parseTimeText(highlight.end)),
        ost: 1 as const,
      }
      row = await appendNew(fields, intoTask)
      if (row) toastSuccess('插入片段成功')
    })
    if (row) await save(row)
  }

  /** After a drop: the rows are already in their new order, which stays even if the cloud refuses it. */
  async function reorder() {
    await attempt('排序更新错误:', async () => {
      const answer = await sortSegments(taskId, rows.value.map((r) => r.id))
      if (isOk(answer)) toastSuccess('排序更新成功')
    })
  }

  return { rows, loading, load, forget, touch, toggleSound, save, remove, add, insertHighlight, reorder }
}
