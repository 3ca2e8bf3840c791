import { beforeEach, describe, expect, it, vi } from 'vitest'

const cloud = vi.hoisted(() => ({ posts: [] as [string, any][], answers: {} as Record<string, any> }))
const toasts = vi.hoisted(() => ({ all: [] as string[] }))

// The cloud behind the real request layer, which shows refusals itself.
vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async (path: string, data: any) => {
      cloud.posts.push([path, data])
      return cloud.answers[path] ?? { status: 1, msg: '网络错误' }
    },
  },
}))
vi.mock('@/utils/feedback', () => ({
  toast: (kind: string, t: string) => toasts.all.push(`${kind} ${t}`),
  toastError: (t: string) => toasts.all.push(`error ${t}`),
  toastWarning: (t: string) => toasts.all.push(`warning ${t}`),
}))

import { materialTitle, useReferencePicker } from './useReferencePicker'

const material = { id: 3, path: '/films/第三集.mp4', remarks: '' } as any
const task = (id: number, status: string) => ({ id, status, path: `/out/${id}.mp4` })

describe('useReferencePicker', () => {
  beforeEach(() => {
    cloud.posts = []
    cloud.answers = {
      '/aigc/material/list': { status: 2, list: [material], total: 1 },
      '/aigc/narrate/tasklist': {
        status: 2,
        list: [task(1, 'SUCCESS'), task(2, 'FAIL'), task(3, 'GENOK'), task(4, 'CLIP')],
        total: 4,
      },
    }
    toasts.all = []
  })

  it('should open on the current references and the first page of materials', async () => {
    const p = useReferencePicker()
    p.query.keyword = '第三'
    p.query.page = 3
    await p.open([9])
    await p.search()
    expect(p.chosen.value).toEqual([9])
    expect(p.step.value).toBe('material')
    expect(cloud.posts.at(-1)).toEqual(['/aigc/material/list', { page: 1, size: 12, type: 1, keyword: '第三' }])
    expect(p.materials.value).toHaveLength(1)
  })

  it('should offer only finished or storyboarded tasks of the chosen material', async () => {
    const p = useReferencePicker()
    await p.open([])
    await p.chooseMaterial(material)
    expect(cloud.posts.at(-1)).toEqual(['/aigc/narrate/tasklist', { page: 1, size: 100, videoid: 3 }])
    expect(p.step.value).toBe('task')
    expect(p.tasks.value.map((t) => t.id)).toEqual([1, 3])
  })

  it('should toggle, choose all, remove a tag and keep choices across materials', async () => {
    const p = useReferencePicker()
    await p.open([9])
    await p.chooseMaterial(material)
    p.toggle(1)
    p.toggle(9)
    expect(p.chosen.value).toEqual([1])
    p.chooseAll()
    expect(p.chosen.value).toEqual([1, 3])
    p.unchoose(1)
    p.back()
    expect(p.chosen.value).toEqual([3])
    expect(p.confirm()).toEqual([3])
    expect(p.visible.value).toBe(false)
  })

  it('should refuse to confirm nothing', async () => {
    const p = useReferencePicker()
    await p.open([])
    expect(p.confirm()).toBeNull()
    expect(p.visible.value).toBe(true)
    expect(toasts.all).toEqual(['warning 请至少选择一个参考任务'])
  })

  it('should stay usable with empty lists when the cloud fails', async () => {
    cloud.answers = {}
    const p = useReferencePicker()
    await p.open([])
    expect(p.materials.value).toEqual([])
    await p.chooseMaterial(material)
    expect(p.tasks.value).toEqual([])
    expect(p.loading.value).toBe(false)
    expect(toasts.all).toEqual(['error 获取素材列表失败:网络错误', 'error 获取任务列表失败:网络错误'])
  })

  it.each([
    [{ remarks: '片名', path: '/a/b.mp4' }, '片名'],
    [{ remarks: '', path: 'C:\\films\\第一集.mp4' }, '第一集.mp4'],
  ])('should title %o as %s', (m, title) => {
    expect(materialTitle(m)).toBe(title)
  })
})
