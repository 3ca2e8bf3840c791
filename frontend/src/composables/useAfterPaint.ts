import { onMounted, ref, type Ref } from 'vue'

/**
 * False until the frame that shows the caller has been painted and the browser has had a turn, then true.
 * A page draws its outline first and its heavy parts in a task of their own, so that a click which comes
 * meanwhile (on the menu, say) is answered before them rather than after. A window not shown yet gets no
 * frames, so a timer ends the wait there.
 */
export function useAfterPaint(): Ref<boolean> {
  const painted = ref(false)
  const done = () => (painted.value = true)
  onMounted(() => {
    requestAnimationFrame(() => setTimeout(done))
    setTimeout(done, 250)
  })
  return painted
}
