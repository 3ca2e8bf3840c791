import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'

const backend = vi.hoisted(() => ({
  GetKeyFrameList: vi.fn(),
  GenerateKeyFrame: vi.fn(),
  toasts: [] as [string, string][],
}))
vi.mock('@/bridge', () => ({ Core: { GetKeyFrameList: backend.GetKeyFrameList, GenerateKeyFrame: backend.GenerateKeyFrame } }))
vi.mock('@/utils/feedback', () => ({
  toastError: (t: string) => backend.toasts.push(['error', t]),
  toastWarning: (t: string) => backend.toasts.push(['warning', t]),
}))

import { useKeyFrames } from './useKeyFrames'

const frames = ['/w/temp/frame/7/frame_1.jpg', '/w/temp/frame/7/frame_2.jpg']

describe('useKeyFrames', () => {
  beforeEach(() => {
    backend.GetKeyFrameList.mockReset()
    backend.GenerateKeyFrame.mockReset()
    backend.toasts = []
  })

  it('should show the first listed frame through the loopback server with a cache-busting number', async () => {
    backend.GetKeyFrameList.mockResolvedValue(frames)
    const k = useKeyFrames()
    await k.load(7, '/v/film.mp4')
    expect(backend.GetKeyFrameList).toHaveBeenCalledWith(7)
    expect(backend.GenerateKeyFrame).not.toHaveBeenCalled()
    expect(k.shown.value).toBe(frames[0])
    expect(k.urlOf(k.shown.value)).toMatch(/^http:\/\/127\.0\.0\.1:31321\/file\?file=%2Fw%2Ftemp%2Fframe%2F7%2Fframe_1\.jpg&t=\d+$/)
  })

  it('should generate frames for a material that has none, then list them again', async () => {
    backend.GetKeyFrameList.mockResolvedValueOnce([]).mockResolvedValueOnce(frames)
    backend.GenerateKeyFrame.mockResolvedValue(true)
    const k = useKeyFrames()
    const loading = k.load(7, '/v/film.mp4')
    await flushPromises()
    await loading
    expect(backend.GenerateKeyFrame).toHaveBeenCalledWith(7, '/v/film.mp4')
    expect(k.frames.value).toEqual(frames)
    expect(k.generating.value).toBe(false)
  })

  it.each([
    { name: 'reports failure', generated: async () => false, toast: ['warning', '生成视频关键帧失败'] },
    { name: 'fails', generated: async () => Promise.reject(new Error('视频文件不存在')), toast: ['error', '视频文件不存在'] },
    // success without pictures must not start generating again and again
    { name: 'succeeds without making pictures', generated: async () => true, toast: ['warning', '生成视频关键帧失败'] },
  ])('should leave the picture empty when generation $name', async ({ generated, toast }) => {
    backend.GetKeyFrameList.mockResolvedValue([])
    backend.GenerateKeyFrame.mockImplementation(generated)
    const k = useKeyFrames()
    await k.load(7, '/v/film.mp4')
    await flushPromises()
    expect(backend.GenerateKeyFrame).toHaveBeenCalledTimes(1)
    expect(k.shown.value).toBe('')
    expect(k.generating.value).toBe(false)
    expect(backend.toasts).toEqual([toast])
  })

  it('should regenerate on refresh even when frames exist', async () => {
    backend.GetKeyFrameList.mockResolvedValue(frames)
    backend.GenerateKeyFrame.mockResolvedValue(true)
    const k = useKeyFrames()
    await k.load(7, '/v/film.mp4')
    k.show(frames[1])
    await k.refresh()
    expect(backend.GenerateKeyFrame).toHaveBeenCalledWith(7, '/v/film.mp4')
    expect(k.shown.value).toBe(frames[0])
  })

  it('should drop the answer of an earlier opening', async () => {
    let answerFirst!: (paths: string[]) => void
    backend.GetKeyFrameList.mockImplementationOnce(() => new Promise((r) => (answerFirst = r)))
    backend.GetKeyFrameList.mockResolvedValueOnce(['/w/temp/frame/8/frame_1.jpg'])
    const k = useKeyFrames()
    const first = k.load(7, '/v/a.mp4')
    await k.load(8, '/v/b.mp4')
    answerFirst(frames)
    await first
    expect(k.shown.value).toBe('/w/temp/frame/8/frame_1.jpg')
  })
})
