// The two browsers load one cloud list each on every open and say the same things when that fails.
import { ref, watch, type Ref } from 'vue'
import { isOk } from '@/api/client'
import type { ListResp } from '@/bridge'

/** The answer's list, or null after the failure has been shown. */
export async function loadCloudList<T>(request: () => Promise<ListResp<T>>): Promise<T[] | null> {
  const answer = await request()
  return isOk(answer) ? (answer.list ?? []) : null
}

/** A dialog's spinner and its list, loaded again whenever `show` turns true. */
export function useCloudBrowser<T>(request: () => Promise<ListResp<T>>, show: Ref<boolean>) {
  const loading = ref(false)
  const items = ref([]) as Ref<T[]>

  async function load() {
    loading.value = true
    const list = await loadCloudList<T>(request)
    if (list) items.value = list
    loading.value = false
  }

  watch(show, (shown) => shown && void load(), { immediate: true })
  return { loading, items }
}
