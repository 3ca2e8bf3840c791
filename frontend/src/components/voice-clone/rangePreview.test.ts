import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createRangePreview } from './rangePreview'
import { recordNotify } from '@/utils/notifyForTests'

/** Just enough of a video element: a clock the test moves, and play/pause that record themselves. */
class FakeVideo extends EventTarget {
  currentTime = 0
  paused = true
  play = vi.fn(async () => {
    this.paused = false
  })
  pause = vi.fn(() => {
    this.paused = true
  })
  reach(seconds: number) {
    this.currentTime = seconds
    this.dispatchEvent(new Event('timeupdate'))
  }
}

describe('createRangePreview', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('should seek, play shortly after, and pause at the end of the stretch', () => {
    const { said, notify } = recordNotify()
    const video = new FakeVideo()
    createRangePreview(notify).preview(video as unknown as HTMLVideoElement, 62.5, 65, '00:01:02,500-00:01:05')
    expect(said).toEqual(['info 正在预览: 2.5秒'])
    expect(video.currentTime).toBe(62.5)
    vi.advanceTimersByTime(100)
    expect(video.paused).toBe(false)
    video.reach(64.9)
    expect(video.paused).toBe(false)
    video.reach(65)
    expect(video.paused).toBe(true)
  })

  it('should drop the end watcher of an earlier preview', () => {
    const { notify } = recordNotify()
    const video = new FakeVideo()
    const ranges = createRangePreview(notify)
    ranges.preview(video as unknown as HTMLVideoElement, 0, 3, 'a')
    ranges.preview(video as unknown as HTMLVideoElement, 10, 20, 'b')
    vi.advanceTimersByTime(100)
    video.reach(12)
    expect(video.paused).toBe(false)
  })

  it.each([
    ['no player', null, 1, 2, 'error 视频播放器未就绪'],
    ['an empty stretch', new FakeVideo(), 0, 0, 'error 无效的时间段：x'],
  ])('should refuse %s', (_case, video, start, end, want) => {
    const { said, notify } = recordNotify()
    createRangePreview(notify).preview(video as unknown as HTMLVideoElement, start, end, 'x')
    expect(said).toEqual([want])
  })

  it('should say why the player would not play', async () => {
    const { said, notify } = recordNotify()
    const video = new FakeVideo()
    video.play.mockRejectedValueOnce(new Error('NotAllowedError'))
    createRangePreview(notify).preview(video as unknown as HTMLVideoElement, 1, 2, 'x')
    await vi.advanceTimersByTimeAsync(100)
    expect(said.at(-1)).toBe('error 视频播放失败: NotAllowedError')
  })
})
