import { ref, watch, type Ref } from 'vue'

/**
 * True from the first time `shown()` holds on. A dialog is mounted (and, when its code loads on demand,
 * read) then and stays mounted: the page's start does not set up dialogs a user may never open, and a
 * closed one fades out like any other.
 */
export function useShownOnce(shown: () => boolean): Ref<boolean> {
  const once = ref(shown())
  const stop = watch(shown, (now) => {
    if (!now) return
    once.value = true
    stop()
  })
  return once
}
