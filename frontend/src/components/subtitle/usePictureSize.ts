// The shown key frame's size on screen, kept current while the picture is resized (the dialog zooms in
// as it opens, the window may change), so that what is drawn in source pixels stays on the same rows.
import { onBeforeUnmount, ref } from 'vue'
import type { ShownPicture } from './blurRegion'

export function usePictureSize() {
  const size = ref<ShownPicture>({ naturalHeight: 0, width: 0, height: 0 })
  let observer: ResizeObserver | null = null

  /** Forgets the picture: nothing is drawn until the next one is measured. */
  function stop() {
    observer?.disconnect()
    observer = null
    size.value = { naturalHeight: 0, width: 0, height: 0 }
  }

  /** Measures `picture` now and whenever its displayed size changes. */
  function track(picture: HTMLImageElement) {
    const measure = () =>
      (size.value = { naturalHeight: picture.naturalHeight, width: picture.clientWidth, height: picture.clientHeight })
    stop()
    measure()
    if (typeof ResizeObserver !== 'undefined') {
      observer = new ResizeObserver(measure)
      observer.observe(picture)
    }
  }

  onBeforeUnmount(stop)
  return { size, track, stop }
}
