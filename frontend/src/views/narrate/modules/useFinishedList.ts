// State and loading of the finished-video list of one material.
import { nextTick, reactive, ref } from 'vue'
import { isOk } from '@/api/client'
import { taskList, type FinishedListQuery, type NarrateTaskRecord } from '@/api/narrate'
import { clampPage } from './pager'

export function useFinishedList() {
  const visible = ref(false)
  const query = reactive<FinishedListQuery>({ page: 1, size: 8, videoid: 0 })
  const materialPath = ref('')
  const tasks = ref<NarrateTaskRecord[]>([])
  const total = ref(0)

  async function load(): Promise<void> {
    query.page = clampPage(query.page, total.value, query.size)
    const answer = await taskList({ ...query })
    if (!isOk(answer)) {
      tasks.value = []
      return
    }
    const list = answer.list ?? []
    total.value = answer.total ?? 0
    // The last card of a page was deleted: show the page before it.
    if (list.length === 0 && query.page > 1) {
      query.page -= 1
      return load()
    }
    tasks.value = list
  }

  async function open(materialId: number, path?: string) {
    Object.assign(query, { page: 1, size: 8, videoid: materialId })
    materialPath.value = path ?? ''
    visible.value = true
    await nextTick()
    await load()
  }

  function turnPage(page: number) {
    query.page = page
    return load()
  }

  /** Whether a "changeNarrateTask" event belongs to the open list's material. */
  const concerns = (event: Partial<NarrateTaskRecord>) => visible.value && event.videoid === query.videoid

  return { visible, query, materialPath, tasks, total, load, open, turnPage, concerns }
}
