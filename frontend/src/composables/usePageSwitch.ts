import { onBeforeUnmount, ref } from 'vue'
import { pageBus } from '@/utils/pageBus'

export const menuSelectEvent = 'menu_select'

/** The page shown in the content area, switched by "menu_select" on the page bus; unknown keys are ignored. */
export function usePageSwitch(keys: readonly string[]) {
  const current = ref(keys[0])
  const select = (key: unknown) => {
    if (typeof key === 'string' && keys.includes(key)) current.value = key
  }
  pageBus.on(menuSelectEvent, select)
  onBeforeUnmount(() => pageBus.off(menuSelectEvent, select))
  return { current }
}
