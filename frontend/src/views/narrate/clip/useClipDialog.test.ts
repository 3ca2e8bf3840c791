import { beforeEach, describe, expect, it, vi } from 'vitest'

const cloud = vi.hoisted(() => ({ posts: [] as [string, any][], answers: {} as Record<string, any> }))

vi.mock('@/api/client', () => ({
  post: async (path: string, data: any) => {
    cloud.posts.push([path, data])
    return cloud.answers[path] ?? { status: 1, msg: '不存在' }
  },
  isOk: (r: { status: number }) => r.status === 2,
}))

import { useClipDialog } from './useClipDialog'

const detail = (duration: number) => ({ status: 2, data: { video: { id: 3, path: '/films/a.mp4', duration } } })

describe('useClipDialog', () => {
  beforeEach(() => {
    cloud.posts = []
    cloud.answers = {}
  })

  it('should bound the duration by a short single material and hint its length', async () => {
    cloud.answers['/aigc/material/detail'] = detail(45)
    const d = useClipDialog()
    await d.load([{ id: 3, path: '/films/a.mp4' }])
    expect(cloud.posts).toEqual([['/aigc/material/detail', { id: 3, simple: true }]])
    expect(d.form.value.duration).toBe(45)
    expect(d.materialSeconds.value).toBe(45)
    expect(d.loading.value).toBe(false)
  })

  it('should bound several videos by the shortest and reset what an earlier open changed', async () => {
    const d = useClipDialog()
    cloud.answers['/aigc/material/detail'] = detail(45)
    await d.load([{ id: 3, path: '/films/a.mp4' }])
    d.form.value.describe = '上次的风格'
    d.subtitle.value.blur = 1
    cloud.posts = []
    await d.load([{ id: 1, path: '/a.mp4' }, { id: 2, path: '/b.mp4' }])
    expect(cloud.posts.map(([, body]) => body.id)).toEqual([1, 2])
    expect(d.materialSeconds.value).toBe(45)
    expect(d.form.value).toMatchObject({ duration: 45, describe: '' })
    expect(d.blurOn.value).toBe(false)
    expect(d.currentVideo.value).toEqual({ id: 1, path: '/a.mp4' })
  })

  it('should leave several videos unbounded while any length is unknown', async () => {
    const d = useClipDialog()
    cloud.answers['/aigc/material/detail'] = detail(12)
    await d.load([{ id: 1, path: '/a.mp4' }])
    expect(d.form.value.duration).toBe(12)
    delete cloud.answers['/aigc/material/detail']
    await d.load([{ id: 1, path: '/a.mp4' }, { id: 2, path: '/b.mp4' }])
    expect(d.materialSeconds.value).toBeNull()
    expect(d.form.value.duration).toBe(60)
  })

  it('should keep the default duration when the material is refused', async () => {
    const d = useClipDialog()
    await d.load([{ id: 3, path: '/films/a.mp4' }])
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
    await d.load([], 12)
    expect(cloud.posts[0]).toEqual(['/aigc/narrate/gettask', { id: 12, simple: true }])
    expect(d.editing.value).toBe(true)
    expect(d.form.value).toMatchObject({ id: 12, voicetype: 2, duration: 30, aspect: 2 })
    expect(d.blurOn.value).toBe(true)
    expect(d.channels.value).toEqual([])
    expect(d.videos.value).toEqual([{ id: 3, path: '/films/a.mp4' }])
    expect(d.materialSeconds.value).toBe(45)
  })

  describe('field mutators', () => {
    it('should put the voice tab, a library voice and a clone into the form, a clone dropping the cut sample', () => {
      const d = useClipDialog()
      d.deploy.value.spk_audio = '/tmp/cut.wav'
      d.setVoiceTab('clone')
      expect(d.form.value.voicetype).toBe(2)
      d.setVoiceTab('tts')
      expect(d.form.value.voicetype).toBe(1)
      d.chooseVoice({ id: 8, pt: 3 } as any)
      expect(d.form.value).toMatchObject({ voiceid: 8, voicept: 3 })
      d.chooseClone({ clone_name: 'c-1', name: '我的声音' } as any)
      expect(d.deploy.value).toMatchObject({ clone_name: 'c-1', name: '我的声音', spk_audio: '' })
    })

    const positions: [string | number, number, boolean][] = [
      ['customize', 65, true],
      ['lower', 10, false],
      ['nosubtitle', 0, false],
    ]
    it.each(positions)('should place the subtitle for position %j at %i %% and say whether to pick by hand', (id, y, byHand) => {
      const d = useClipDialog()
      expect(d.choosePosition(id)).toBe(byHand)
      expect(d.subtitle.value).toMatchObject({ position: String(id), positionY: y })
    })

    it('should take a style whole, clearing colours the style leaves out, and the font by name and file', () => {
      const d = useClipDialog()
      d.applyStyle({ color: '#ff0000', stroke_color: '#000000', stroke_width: 2, bg_color: '#333333' } as any)
      d.applyStyle({ color: '#00ff00' } as any)
      expect(d.subtitle.value).toMatchObject({ color: '#00ff00', stroke_color: null, stroke_width: 0, bg_color: null })
      d.applyFont({ name: '黑体', font: 'heiti.ttf' })
      expect(d.subtitle.value).toMatchObject({ fontname: '黑体', font: 'heiti.ttf' })
    })

    it('should keep the chosen music for an empty path and ignore a volume outside 0–100', () => {
      const d = useClipDialog()
      d.applyMusic('/music/a.mp3', 40)
      d.applyMusic('', 101)
      expect(d.form.value).toMatchObject({ bgm: '/music/a.mp3', bgmvolume: 40 })
      d.applyMusic('', 0)
      expect(d.form.value.bgmvolume).toBe(0)
    })

    it('should store "no model" as 0, keep the duration when the field is cleared, and copy ids it is handed', () => {
      const d = useClipDialog()
      d.setModel(5)
      d.setModel(null)
      expect(d.form.value.modelid).toBe(0)
      d.setDuration(30)
      d.setDuration(null)
      expect(d.form.value.duration).toBe(30)
      const ids = [3, 1]
      d.setChannels(ids)
      d.setReferences(ids)
      ids.push(9)
      expect(d.channels.value).toEqual([3, 1])
      expect(d.form.value.reference).toEqual([3, 1])
      d.applyBlur(300, 48)
      expect(d.subtitle.value).toMatchObject({ blurtop: 300, blurheight: 48 })
    })
  })
})
