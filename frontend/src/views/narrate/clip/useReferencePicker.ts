// The reference picker's state: a page of materials, then the finished tasks of the chosen one; the
// chosen task ids survive going back to another material.
import { reactive, ref } from 'vue'
import { isOk } from '@/api/client'
import { listMaterials, type Material } from '@/api/materials'
import { taskList, type NarrateTaskRecord } from '@/api/narrate'
import { toastWarning } from '@/utils/feedback'

export type PickerStep = 'material' | 'task'

const usableStatuses = new Set(['SUCCESS', 'GENOK'])

export function fileNameOf(path: unknown): string {
  if (typeof path !== 'string') return ''
  return path.split(/[\\/]/).pop() ?? ''
}

export function materialTitle(m: Pick<Material, 'remarks' | 'path'>): string {
  return m.remarks || fileNameOf(m.path)
}

export function statusTag(status: string): string {
  if (status === 'SUCCESS') return '已完成'
  if (status === 'GENOK') return '已生成'
  return status
}

export function useReferencePicker() {
  const visible = ref(false)
  const loading = ref(false)
  const step = ref<PickerStep>('material')
  const chosen = ref<number[]>([])
  const query = reactive({ page: 1, size: 12, type: 1, keyword: '' })
  const materials = ref<Material[]>([])
  const total = ref(0)
  const material = ref<Material | null>(null)
  const tasks = ref<NarrateTaskRecord[]>([])

  async function loadMaterials() {
    loading.value = true
    const answer = await listMaterials({ ...query }, { failure: (msg) => `获取素材列表失败:${msg}` })
    materials.value = isOk(answer) ? (answer.list ?? []) : []
    total.value = isOk(answer) ? Number(answer.total ?? 0) : 0
    loading.value = false
  }

  function search() {
    query.page = 1
    return loadMaterials()
  }

  function turnPage(page: number) {
    query.page = page
    return loadMaterials()
  }

  async function open(current: number[]) {
    chosen.value = [...current]
    step.value = 'material'
    material.value = null
    tasks.value = []
    visible.value = true
    await loadMaterials()
  }

  async function chooseMaterial(m: Material) {
    material.value = m
    step.value = 'task'
    tasks.value = []
    loading.value = true
    const answer = await taskList({ page: 1, size: 100, videoid: m.id }, { failure: (msg) => `获取任务列表失败:${msg}` })
    const list = isOk(answer) ? (answer.list ?? []) : []
    tasks.value = list.filter((t) => usableStatuses.has(t.status))
    loading.value = false
  }

  function back() {
    step.value = 'material'
    material.value = null
    tasks.value = []
  }

  function toggle(id: number) {
    chosen.value = chosen.value.includes(id) ? chosen.value.filter((c) => c !== id) : [...chosen.value, id]
  }

  function chooseAll() {
    chosen.value = tasks.value.map((t) => t.id)
  }

  function unchoose(id: number) {
    chosen.value = chosen.value.filter((c) => c !== id)
  }

  /** The chosen ids, closing the picker; null (with a warning) when none is chosen. */
  function confirm(): number[] | null {
    if (chosen.value.length === 0) {
      toastWarning('请至少选择一个参考任务')
      return null
    }
    visible.value = false
    return [...chosen.value]
  }

  return {
    visible, loading, step, chosen, query, materials, total, material, tasks,
    open, search, turnPage, chooseMaterial, back, toggle, chooseAll, unchoose, confirm,
  }
}
