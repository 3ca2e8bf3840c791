// Detection of the band in which a film shows its own burnt-in subtitles. It samples frames across the
// whole film and takes seconds, so a second request for the same film while one runs shares its answer.
import { Core } from '@/bridge'
import type { SubtitleBand } from '@/bridge/types'
import type { BlurRegion } from './blurRegion'

/** Where an automatic search for the band stands. */
export type BandDetectionState = 'idle' | 'detecting' | 'found' | 'none' | 'failed'

const running = new Map<string, Promise<SubtitleBand>>()

/** The detected band of the film at `videoPath`; fails with the backend's text. */
export function detectSubtitleBand(videoPath: string): Promise<SubtitleBand> {
  let answer = running.get(videoPath)
  if (!answer) {
    answer = Promise.resolve()
      .then(() => Core.DetectSubtitleBand(videoPath))
      .finally(() => running.delete(videoPath))
    running.set(videoPath, answer)
  }
  return answer
}

/** The band to blur, or null when the film shows no subtitles of its own. */
export function bandOf(answer: SubtitleBand | null | undefined): BlurRegion | null {
  if (!answer?.found) return null
  const top = Math.max(0, Math.round(answer.top))
  const height = Math.round(answer.height)
  return height > 0 ? { top, height } : null
}
