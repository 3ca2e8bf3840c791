import { ref, watch, type Ref } from 'vue'

/**
 * True from the first time `shown()` holds on. A dialog whose code loads on demand is mounted then and
 * stays mounted, so that it fades out like any other after closing.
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
