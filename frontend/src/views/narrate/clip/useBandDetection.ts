// The creation dialog finds the band of the film's own subtitles by itself: once per film and opening,
// as soon as blur is wanted and no band was chosen. The answer takes seconds; a band chosen meanwhile
// (in the picker, by a preset or with a stored task), a closed dialog or another film makes it stale.
import { ref, watch, type Ref } from 'vue'
import { errorText } from '@/api/client'
import { bandOf, detectSubtitleBand, type BandDetectionState } from '@/components/subtitle/detectBand'
import type { BlurRegion } from '@/components/subtitle/blurRegion'
import type { SubtitleSettings } from '@/types/taskForm'

export interface BandDetectionSources {
  /** The dialog is shown and done loading: a task still loading may bring its own band. */
  active: Ref<boolean>
  /** Blur is switched on for a plan that blurs. */
  wanted: Ref<boolean>
  videoPath: Ref<string>
  subtitle: Ref<SubtitleSettings>
}

export function useBandDetection({ active, wanted, videoPath, subtitle }: BandDetectionSources) {
  const state = ref<BandDetectionState>('idle')
  const failure = ref('')
  const tried = new Set<string>()
  let found: BlurRegion | null = null
  // Bumped whenever a running detection's answer stops being wanted.
  let round = 0

  const held = (): BlurRegion => ({ top: subtitle.value.blurtop, height: subtitle.value.blurheight })
  const hasBand = () => held().top !== 0 || held().height !== 0
  const isFound = () => found !== null && found.top === held().top && found.height === held().height

  function drop() {
    round++
    found = null
    state.value = 'idle'
    failure.value = ''
  }

  async function detect(path: string) {
    tried.add(path)
    const current = ++round
    state.value = 'detecting'
    const stillWanted = () => current === round && active.value && videoPath.value === path && !hasBand()
    try {
      const band = bandOf(await detectSubtitleBand(path))
      if (!stillWanted()) return
      if (!band) {
        state.value = 'none'
        return
      }
      found = band
      subtitle.value.blurtop = band.top
      subtitle.value.blurheight = band.height
      state.value = 'found'
    } catch (e) {
      if (!stillWanted()) return
      failure.value = errorText(e)
      state.value = 'failed'
    }
  }

  function follow() {
    if (!active.value) {
      drop()
      tried.clear()
      return
    }
    if (hasBand()) {
      if (!isFound()) drop()
      return
    }
    if (state.value === 'found') drop()
    const path = videoPath.value
    if (wanted.value && path && !tried.has(path)) void detect(path)
  }

  watch([active, wanted, videoPath, () => subtitle.value.blurtop, () => subtitle.value.blurheight], follow, {
    immediate: true,
  })

  return { state, failure }
}
