import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { passingMessages } from '@/utils/feedbackForTests'
import { bindFeedback } from '@/utils/feedback'
import { createRangePlayback, type PlayableVideo } from './rangePlayback'

const said: string[] = []
bindFeedback({ message: passingMessages((_kind, text) => said.push(text)) })

/** A video element's playback surface: records calls, fires timeupdate when told. */
function fakeVideo(playFails = false) {
  const listeners = new Set<() => void>()
  const calls: string[] = []
  const video: PlayableVideo & { calls: string[]; listeners: Set<() => void>; reach(t: number): void } = {
    currentTime: 0,
    calls,
    listeners,
    pause: () => calls.push('pause'),
    play: () => {
      calls.push(`play@${video.currentTime}`)
      return playFails ? Promise.reject(new Error('NotAllowedError')) : Promise.resolve()
    },
    addEventListener: (_t, l) => listeners.add(l),
    removeEventListener: (_t, l) => listeners.delete(l),
    reach(t: number) {
      video.currentTime = t
      for (const l of [...listeners]) l()
    },
  }
  return video
}

describe('createRangePlayback', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    said.length = 0
  })
  afterEach(() => vi.useRealTimers())

  it('should seek to the start, play, and pause once at the end', async () => {
    const video = fakeVideo()
    video.currentTime = 42
    const playback = createRangePlayback(() => video)
    playback.play('00:00:05.000', '00:00:08.500')
    await vi.advanceTimersByTimeAsync(99)
    expect(video.calls).toEqual([])
    await vi.advanceTimersByTimeAsync(200)
    expect(video.calls).toEqual(['pause', 'play@5'])
    video.reach(7)
    expect(video.calls).toHaveLength(2)
    video.reach(8.5)
    expect(video.calls.at(-1)).toBe('pause')
    expect(video.listeners.size).toBe(0)
  })

  it('should drop the watcher of an earlier range', async () => {
    const video = fakeVideo()
    const playback = createRangePlayback(() => video)
    playback.play('00:00:01.000', '00:00:02.000')
    await vi.advanceTimersByTimeAsync(200)
    playback.play('00:00:10.000', '00:00:20.000')
    await vi.advanceTimersByTimeAsync(200)
    expect(video.listeners.size).toBe(1)
    video.reach(12)
    expect(video.calls.at(-1)).toBe('play@10')
  })

  it.each([
    ['00:00:01.000', ''],
    ['', '00:00:00.000'],
  ])('should refuse the range %j to %j', async (start, end) => {
    const video = fakeVideo()
    createRangePlayback(() => video).play(start, end)
    await vi.advanceTimersByTimeAsync(200)
    expect(said).toEqual(['时间戳格式错误'])
    expect(video.calls).toEqual([])
  })

  it('should say so when the browser refuses to play', async () => {
    const video = fakeVideo(true)
    createRangePlayback(() => video).play('', '00:00:03.000')
    await vi.advanceTimersByTimeAsync(200)
    expect(said).toEqual(['播放失败，请重试'])
  })
})
