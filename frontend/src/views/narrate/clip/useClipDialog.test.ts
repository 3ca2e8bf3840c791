import { beforeEach, describe, expect, it, vi } from 'vitest'

const cloud = vi.hoisted(() => ({ posts: [] as [string, any][], answers: {} as Record<string, any> }))
const toasts = vi.hoisted(() => ({ errors: [] as string[] }))

vi.mock('@/api/client', () => ({
  post: async (path: string, data: any) => {
    cloud.posts.push([path, data])
    return cloud.answers[path] ?? { status: 1, msg: '不存在' }
  },
  errorText: String,
}))
vi.mock('@/utils/feedback', () => ({ toastError: (t: string) => toasts.errors.push(t) }))

import { useClipDialog } from './useClipDialog'

const detail = (duration: number) => ({ status: 2, data: { video: { id: 3, path: '/films/a.mp4', duration } } })

describe('useClipDialog', () => {
  beforeEach(() => {
    cloud.posts = []
    cloud.answers = {}
    toasts.errors = []
  })

  it('should bound the duration by a short single material and hint its length', async () => {
    cloud.answers['/aigc/material/detail'] = detail(45)
    const d = useClipDialog()
    await d.open([{ id: 3, path: '/films/a.mp4' }])
    expect(cloud.posts).toEqual([['/aigc/material/detail', { id: 3, simple: true }]])
    expect(d.form.value.duration).toBe(45)
    expect(d.materialSeconds.value).toBe(45)
    expect(d.loading.value).toBe(false)
  })

  it('should hold no material for several videos and reset what an earlier open changed', async () => {
    const d = useClipDialog()
    cloud.answers['/aigc/material/detail'] = detail(45)
    await d.open([{ id: 3, path: '/films/a.mp4' }])
    d.form.value.describe = '上次的风格'
    d.subtitle.value.blur = 1
    await d.open([{ id: 1, path: '/a.mp4' }, { id: 2, path: '/b.mp4' }])
    expect(cloud.posts).toHaveLength(1)
    expect(d.materialSeconds.value).toBeNull()
    expect(d.form.value).toMatchObject({ duration: 60, describe: '' })
    expect(d.blurOn.value).toBe(false)
    expect(d.currentVideo.value).toEqual({ id: 1, path: '/a.mp4' })
  })

  it('should show a refused material and keep the default duration', async () => {
    const d = useClipDialog()
    await d.open([{ id: 3, path: '/films/a.mp4' }])
    expect(toasts.errors).toEqual(['不存在'])
    expect(d.form.value.duration).toBe(60)
    expect(d.materialSeconds.value).toBeNull()
  })

  it('should open a stored task for editing with its video, its duration and the blur switch on', async () => {
    cloud.answers['/aigc/narrate/gettask'] = {
      status: 2,
      data: {
        task: {
          id: 12, videoid: 3, voicetype: 2, duration: 30, width: 1344, height: 768,
          subtitle: '{"blur":1}', channel: 'oops', video: { id: 3, path: '/films/a.mp4' },
        },
      },
    }
    cloud.answers['/aigc/material/detail'] = detail(45)
    const d = useClipDialog()
    await d.open([], 12)
    expect(cloud.posts[0]).toEqual(['/aigc/narrate/gettask', { id: 12, simple: true }])
    expect(d.editing.value).toBe(true)
    expect(d.form.value).toMatchObject({ id: 12, voicetype: 2, duration: 30, aspect: 2 })
    expect(d.blurOn.value).toBe(true)
    expect(d.channels.value).toEqual([])
    expect(d.videos.value).toEqual([{ id: 3, path: '/films/a.mp4' }])
    expect(d.materialSeconds.value).toBe(45)
  })
})
