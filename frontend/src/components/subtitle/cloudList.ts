// The two browsers load one cloud list each on every open and say the same things when that fails.
import { ref, type Ref } from 'vue'
import { isOk } from '@/api/client'
import type { Resp } from '@/bridge'

/** The answer's list, or null after the failure has been shown. */
export async function loadCloudList<T>(request: () => Promise<Resp<never>>): Promise<T[] | null> {
  const answer = await request()
  return isOk(answer) ? ((answer.list ?? []) as T[]) : null
}

/** A dialog's visibility, its spinner and its list, loaded again whenever it opens. */
export function useCloudBrowser<T>(request: () => Promise<Resp<never>>) {
  const show = ref(false)
  const loading = ref(false)
  const items = ref([]) as Ref<T[]>

  async function open() {
    show.value = true
    loading.value = true
    const list = await loadCloudList<T>(request)
    if (list) items.value = list
    loading.value = false
  }

  return { show, loading, items, open }
}
