// The highlights of one material as the highlight panel shows them, with the marks of those already
// inserted into the open task's storyboard.
import { ref } from 'vue'
import { isOk } from '@/api/client'
import { toastSuccess, toastWarning } from '@/utils/feedback'
import { generateSummary, highlightList } from '@/api/storyboard'
import { parseSummary, type HighlightRow } from './summary'
import { clearInserted, markInserted, rangeKey, readInserted } from './highlightCache'

export function useHighlights() {
  const rows = ref<HighlightRow[]>([])
  const extracting = ref(false)
  let materialId = 0
  let taskId = 0

  function show(summary: string) {
    rows.value = parseSummary(summary, readInserted(materialId, taskId))
  }

  /** Shows what the cloud extracted earlier for the material; failures only go to the console. */
  async function open(material: number, task: number) {
    materialId = material
    taskId = task
    rows.value = []
    const answer = await highlightList(material)
    if (!isOk(answer)) console.error('获取高光列表失败:', answer.msg)
    else if (materialId === material && answer.data?.list?.length) show(answer.data.list[0])
  }

  function close() {
    rows.value = []
  }

  async function extract(modelId: number | null, channels: number[]) {
    if (!modelId) {
      toastWarning('请选择 AI 模型')
      return
    }
    if (!materialId || !taskId) return
    // A new extraction may move every range, so the old marks of this task no longer mean anything.
    clearInserted(materialId, taskId)
    for (const row of rows.value) row.inserted = false
    extracting.value = true
    try {
      const answer = await generateSummary({ materialId, modelId, channels })
      if (isOk(answer)) {
        toastSuccess('提取高光成功')
        show(answer.data?.summary ?? '')
      }
    } finally {
      extracting.value = false
    }
  }

  /** Marks the row inserted and returns what the storyboard receives. */
  function insert(row: HighlightRow) {
    markInserted(materialId, taskId, rangeKey(row.start, row.end))
    row.inserted = true
    return { start: row.start, end: row.end, narration: row.description }
  }

  return { rows, extracting, open, close, extract, insert }
}
