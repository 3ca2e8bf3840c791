// Plays one stretch of the source video and stops at its end. The short delays let a freshly shown
// player lay out and finish a pause before the seek, which some engines otherwise drop.
import { toastError } from '@/utils/feedback'
import { parseTimeText } from '@/utils/timeText'

/** A stretch of a video file, its ends as time texts. */
export interface VideoSegment {
  path: string
  start: string
  end: string
}

export interface PlayableVideo {
  currentTime: number
  pause(): void
  play(): Promise<void>
  addEventListener(type: 'timeupdate', listener: () => void): void
  removeEventListener(type: 'timeupdate', listener: () => void): void
}

export function createRangePlayback(video: () => PlayableVideo | null) {
  let stopWatching: (() => void) | null = null

  function stop() {
    stopWatching?.()
    stopWatching = null
  }

  function watchEnd(player: PlayableVideo, end: number) {
    const onTime = () => {
      if (player.currentTime < end) return
      player.pause()
      stop()
    }
    player.addEventListener('timeupdate', onTime)
    stopWatching = () => player.removeEventListener('timeupdate', onTime)
  }

  function seekAndPlay(player: PlayableVideo, start: number, end: number) {
    stop()
    player.pause()
    setTimeout(() => {
      player.currentTime = start
      watchEnd(player, end)
      setTimeout(() => {
        player.play().catch(() => toastError('播放失败，请重试'))
      }, 50)
    }, 10)
  }

  /** Starts the range 100 ms from now; the texts are the editor's time texts. */
  function play(startText: string, endText: string) {
    setTimeout(() => {
      const start = parseTimeText(startText)
      const end = parseTimeText(endText)
      const player = video()
      if (!(start >= 0 && end !== 0)) toastError('时间戳格式错误')
      else if (player) seekAndPlay(player, start, end)
    }, 100)
  }

  return { play, stop }
}
