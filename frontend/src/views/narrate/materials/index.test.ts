import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { Material } from '@/api/materials'

// The backend as the tab sees it: a cloud page of materials and the backend's event subscriptions.
const backend = vi.hoisted(() => ({
  handlers: new Map<string, (...data: any[]) => void>(),
  posts: [] as [string, any][],
  page: [] as Material[],
}))

vi.mock('@/bridge', () => ({
  events: {
    on: (name: string, fn: (...data: any[]) => void) => backend.handlers.set(name, fn),
    off: (name: string) => backend.handlers.delete(name),
  },
  HttpApi: {
    POST: async (path: string, data: any) => {
      backend.posts.push([path, data])
      if (path === '/aigc/material/list') return { status: 2, list: structuredClone(backend.page), total: backend.page.length }
      if (path === '/aigc/material/classlist') return { status: 2, list: [{ id: 1, name: '电影' }] }
      return { status: 2, msg: '成功' }
    },
  },
  Core: { ParseVideo: vi.fn(async () => null), MergeVideos: vi.fn(), OpenMultipleFilesDialog: vi.fn() },
}))

import { createPinia, setActivePinia } from 'pinia'
import { watch } from 'vue'
import MaterialsTab from './index.vue'
import { useWorkspaceStore } from '@/stores/workspace'

/** What the tab asked of screens outside it, through the workspace. */
const outside: [string, unknown][] = []
function recordWorkspace() {
  const workspace = useWorkspaceStore()
  watch(() => workspace.front, (d) => d?.kind === 'create' && outside.push(['create', { materials: d.materials }]), { flush: 'sync' })
  watch(() => workspace.finishedOf, (m) => m && outside.push(['videos', m]), { flush: 'sync' })
}

const material = (id: number, parsestatus = 0): Material => ({
  id, path: `/v/m${id}.mp4`, remarks: `素材${id}`, parsestatus, parsedata: '', status: 0,
})

const emitBackend = (name: string, payload: unknown) => backend.handlers.get(name)!(payload)
const tagOf = (w: VueWrapper, id: number) => w.get(`[data-testid="material-card-${id}"] [data-testid="material-tag"]`).text()

describe('MaterialsTab', () => {
  let wrapper: VueWrapper

  beforeEach(async () => {
    globalThis.ResizeObserver ??= class { observe() {} unobserve() {} disconnect() {} } as any
    backend.page = [material(1), material(2, 2)]
    backend.posts = []
    outside.length = 0
    setActivePinia(createPinia())
    recordWorkspace()
    wrapper = mount(MaterialsTab)
    await flushPromises()
  })

  afterEach(() => wrapper.unmount())

  it('should subscribe on mount, list the first page with its query, and unsubscribe on unmount', () => {
    expect([...backend.handlers.keys()].sort()).toEqual(['changeMaterial', 'mergeVideo', 'parseVideo'])
    expect(backend.posts).toContainEqual(['/aigc/material/list', { page: 1, size: 10, type: 1, keyword: '', classid: null }])
    expect(backend.posts).toContainEqual(['/aigc/material/classlist', {}])
    expect(tagOf(wrapper, 1)).toBe('未解析')
    expect(tagOf(wrapper, 2)).toBe('已解析')
    wrapper.unmount()
    expect(backend.handlers.size).toBe(0)
    wrapper = mount(MaterialsTab)
  })

  it('should move a card through the backend events to parsed', async () => {
    emitBackend('parseVideo', { id: 1, status: 1, msg: '上传视频文件中' })
    await flushPromises()
    expect(tagOf(wrapper, 1)).toBe('未解析')
    const badge = () => wrapper.get('[data-testid="material-card-1"] [data-testid="material-processing"]').text()
    expect(badge()).toBe('上传视频文件中')
    // Compression and upload say how far they have come; a percentage out of range is held to 0–100.
    for (const [percent, shown] of [[0, '压缩视频中 0%'], [41.6, '压缩视频中 42%'], [130, '压缩视频中 100%']] as const) {
      emitBackend('parseVideo', { id: 1, status: 1, msg: '压缩视频中', percent })
      await flushPromises()
      expect(badge()).toBe(shown)
    }
    emitBackend('parseVideo', { id: 1, status: 1, msg: '上传视频文件中' })
    await flushPromises()
    expect(badge()).toBe('上传视频文件中')
    emitBackend('parseVideo', { id: 1, status: 2, msg: '上传成功' })
    await flushPromises()
    expect(tagOf(wrapper, 1)).toBe('解析中')
    expect(wrapper.get('[data-testid="material-card-1"]').text()).toContain('处理中')
    emitBackend('changeMaterial', { ...material(1, 2), remarks: '改名了' })
    await flushPromises()
    expect(tagOf(wrapper, 1)).toBe('已解析')
    expect(wrapper.get('[data-testid="material-card-1"]').text()).toContain('改名了')
    expect(wrapper.find('[data-testid="material-card-1"] [data-testid="material-parse"]').exists()).toBe(false)
  })

  it('should open the creation dialog only for parsed materials and the finished videos for any', async () => {
    await wrapper.get('[data-testid="material-card-1"] [data-testid="material-clip"]').trigger('click')
    expect(outside).toEqual([])
    await wrapper.get('[data-testid="material-card-2"] [data-testid="material-clip"]').trigger('click')
    await wrapper.get('[data-testid="material-card-1"] [data-testid="material-videos"]').trigger('click')
    expect(outside).toEqual([
      ['create', { materials: [{ id: 2, path: '/v/m2.mp4' }] }],
      ['videos', { id: 1, path: '/v/m1.mp4' }],
    ])
  })

  it('should select the page with "全选" and show the batch buttons with the count', async () => {
    await wrapper.get('[data-testid="material-select-page"]').trigger('click')
    expect(wrapper.get('[data-testid="material-batch-parse"]').text()).toBe('批量解析 (2)')
    await wrapper.get('[data-testid="material-batch-clip"]').trigger('click')
    expect(outside).toEqual([['create', { materials: [{ id: 2, path: '/v/m2.mp4' }] }]])
    await wrapper.get('[data-testid="material-select-page"]').trigger('click')
    expect(wrapper.find('[data-testid="material-batch-parse"]').exists()).toBe(false)
  })
})
