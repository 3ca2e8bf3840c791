// The band detection samples pictures across the whole film, which takes minutes for a long one; the
// backend reports how far it has come, and every view of a detection under way shows that figure.
import { onScopeDispose, ref, watch } from 'vue'
import { events } from '@/bridge'
import type { SubtitleBandProgress } from '@/types/progress'
import { wholePercent } from '@/utils/percent'

/**
 * The percentage of the detection of the film `path()` while `detecting()` holds; null before the first
 * report and after the detection ended. Listens for as long as the calling component or scope lives.
 */
export function useBandProgress(path: () => string, detecting: () => boolean) {
  const percent = ref<number | null>(null)
  const onProgress = (progress: SubtitleBandProgress) => {
    if (!detecting() || progress?.path !== path()) return
    percent.value = wholePercent(progress.percent) ?? percent.value
  }
  events.on('subtitleBandProgress', onProgress)
  onScopeDispose(() => events.off('subtitleBandProgress', onProgress))
  watch([detecting, path], () => (percent.value = null))
  return percent
}
