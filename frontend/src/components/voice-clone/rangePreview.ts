// Plays one stretch of the source video in the cutter's player: seek, play, pause at the stretch's end.
// A new preview removes the end watcher of the one before.
import { errorText } from '@/api/client'
import type { Notify } from '@/utils/notify'
import { formatDuration } from '@/utils/timeText'

const playDelayMs = 100
const noticeMs = 1500

export function createRangePreview(notify: Notify) {
  let unwatch: (() => void) | null = null

  function stop() {
    unwatch?.()
    unwatch = null
  }

  function preview(video: HTMLVideoElement | null | undefined, start: number, end: number, label: string) {
    if (!video) return notify.error('视频播放器未就绪')
    if (end - start <= 0) return notify.error(`无效的时间段：${label}`)
    stop()
    notify.info(`正在预览: ${formatDuration(end - start)}`, noticeMs)
    video.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' })
    video.pause()
    video.currentTime = start
    const onTime = () => {
      if (video.currentTime < end) return
      video.pause()
      stop()
    }
    video.addEventListener('timeupdate', onTime)
    unwatch = () => video.removeEventListener('timeupdate', onTime)
    setTimeout(() => {
      video.play().catch((e) => notify.error(`视频播放失败: ${errorText(e)}`))
    }, playDelayMs)
  }

  return { preview, stop }
}
