import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import type { ModelChannel } from './modelChannels'

// The cloud as the picker sees it: three models, the second with every channel disabled.
const cloud = vi.hoisted(() => ({
  posts: [] as [string, any][],
  channels: {} as Record<number, ModelChannel[]>,
  /** When set, channel answers wait until released. */
  held: null as null | (() => void)[],
}))
const toasts = vi.hoisted(() => ({ error: [] as string[], warning: [] as string[] }))

vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async (path: string, data: any) => {
      cloud.posts.push([path, data])
      if (path === '/aigc/models/namelist') {
        return { status: 2, list: [{ id: 1, name: '文案模型' }, { id: 2, name: '停用模型' }, { id: 3, name: '无通道模型' }] }
      }
      if (cloud.held) await new Promise<void>((go) => cloud.held!.push(go))
      const list = cloud.channels[data.model_id]
      return list ? { status: 2, list } : { status: 1, msg: '模型不存在' }
    },
  },
}))
vi.mock('@/utils/feedback', () => ({
  toast: (kind: 'error' | 'warning', t: string) => toasts[kind].push(t),
  toastError: (t: string) => toasts.error.push(t),
  toastWarning: (t: string) => toasts.warning.push(t),
}))

import ModelChannelPicker from './ModelChannelPicker.vue'
import { channelCacheKey } from './channelCache'

const ch = (id: number, status = 0): ModelChannel => ({ id, name: `通道${id}`, status })

// Naive's popover takes seconds to render on a busy machine.
describe('ModelChannelPicker', { timeout: 20_000 }, () => {
  let wrapper: VueWrapper<any>

  beforeEach(() => {
    cloud.posts = []
    cloud.held = null
    cloud.channels = { 1: [ch(1), ch(2), ch(3, 1)], 2: [ch(4, 1), ch(5, 1)], 3: [] }
    toasts.error = []
    toasts.warning = []
    localStorage.clear()
  })
  afterEach(() => {
    wrapper?.unmount()
    document.body.innerHTML = ''
  })

  async function mountPicker(props: Record<string, unknown> = { modelid: 1 }) {
    wrapper = mount(ModelChannelPicker, { props, attachTo: document.body })
    await flushPromises()
    return wrapper
  }
  const lastChannels = () => wrapper.emitted<[number[]]>('update:channels')?.at(-1)?.[0]
  const choose = async (id: number) => {
    wrapper.findComponent({ name: 'Select' }).vm.$emit('update:value', id)
    await flushPromises()
  }
  async function openPopover() {
    await wrapper.get('[data-testid="channel-button"]').trigger('click')
    await flushPromises()
    return document.querySelector<HTMLElement>('[data-testid="channel-popover"]')!
  }
  const checkedIds = (pop: HTMLElement) =>
    [...pop.querySelectorAll('[data-testid^="channel-row-"]')]
      .filter((row) => row.querySelector('.n-checkbox--checked'))
      .map((row) => Number(row.getAttribute('data-testid')!.replace('channel-row-', '')))
  const clickRow = async (pop: HTMLElement, id: number) => {
    pop.querySelector<HTMLElement>(`[data-testid="channel-row-${id}"] .n-checkbox`)!.click()
    await nextTick()
  }
  const confirm = async (pop: HTMLElement) => {
    pop.querySelector<HTMLElement>('[data-testid="channel-confirm"]')!.click()
    await flushPromises()
  }

  it('should ask for the models with from=soft and then the set model\'s channels', async () => {
    await mountPicker()
    expect(cloud.posts).toEqual([
      ['/aigc/models/namelist', { from: 'soft' }],
      ['/aigc/models/channellist', { model_id: 1 }],
    ])
  })

  it.each([
    { name: 'every usable channel without a cached list', cache: null, expected: [1, 2] },
    { name: 'the cached list of the model', cache: { 1: [2] }, expected: [2] },
    { name: 'the cached list without channels disabled since', cache: { 1: [3, 1] }, expected: [1] },
    { name: 'every usable channel when the cache is unreadable', cache: '{broken', expected: [1, 2] },
  ])('should apply $name', async ({ cache, expected }) => {
    if (cache !== null) localStorage.setItem(channelCacheKey, typeof cache === 'string' ? cache : JSON.stringify(cache))
    await mountPicker()
    expect(lastChannels()).toEqual(expected)
    expect(wrapper.emitted('change')!.at(-1)).toEqual([{ modelid: 1, channels: expected }])
  })

  it('should use a list handed to setModelId once, then the cache again', async () => {
    localStorage.setItem(channelCacheKey, JSON.stringify({ 1: [2] }))
    await mountPicker({ modelid: 2 })
    wrapper.vm.setModelId(1, [1])
    await flushPromises()
    expect(wrapper.emitted('update:modelid')!.at(-1)).toEqual([1])
    expect(lastChannels()).toEqual([1])
    await choose(2)
    await choose(1)
    expect(lastChannels()).toEqual([2])
    wrapper.vm.setModelId(1, [])
    await flushPromises()
    expect(lastChannels()).toEqual([2])
  })

  it('should show an all-disabled model unchecked and refuse to confirm nothing', async () => {
    await mountPicker({ modelid: 2 })
    const pop = await openPopover()
    expect(checkedIds(pop)).toEqual([])
    expect(pop.querySelectorAll('.n-checkbox--disabled')).toHaveLength(2)
    expect(pop.textContent).toContain('已禁用')
    await confirm(pop)
    expect(toasts.warning).toEqual(['请至少选择一个通道'])
    expect(localStorage.getItem(channelCacheKey)).toBeNull()
    expect(document.querySelector('[data-testid="channel-popover"]')).not.toBeNull()
  })

  it('should confirm a model without channels with nothing chosen', async () => {
    await mountPicker({ modelid: 3 })
    const pop = await openPopover()
    expect(pop.textContent).toContain('该模型暂无需选择通道')
    await confirm(pop)
    expect(toasts.warning).toEqual([])
    expect(JSON.parse(localStorage.getItem(channelCacheKey)!)).toEqual({ 3: [] })
  })

  it('should restore the first model\'s confirmed channels after another model was chosen', async () => {
    await mountPicker()
    let pop = await openPopover()
    expect(checkedIds(pop)).toEqual([1, 2])
    expect(pop.querySelector('[data-testid="channel-count"]')!.textContent).toContain('已选 2/3')
    await clickRow(pop, 1)
    await confirm(pop)
    expect(lastChannels()).toEqual([2])
    await choose(2)
    expect(lastChannels()).toEqual([])
    await choose(1)
    expect(lastChannels()).toEqual([2])
    pop = await openPopover()
    expect(checkedIds(pop)).toEqual([2])
  })

  it('should toggle between every usable channel and none, and keep the cloud order on confirm', async () => {
    await mountPicker()
    const pop = await openPopover()
    const toggle = pop.querySelector<HTMLElement>('[data-testid="channel-toggle-all"]')!
    expect(toggle.textContent).toBe('取消全选')
    toggle.click()
    await nextTick()
    expect(checkedIds(pop)).toEqual([])
    expect(toggle.textContent).toBe('全选')
    expect(pop.querySelector('[data-testid="channel-count"]')).toBeNull()
    await clickRow(pop, 2)
    await clickRow(pop, 1)
    await clickRow(pop, 3)
    await confirm(pop)
    expect(lastChannels()).toEqual([1, 2])
    expect(JSON.parse(localStorage.getItem(channelCacheKey)!)).toEqual({ 1: [1, 2] })
  })

  it('should not write the cache when the popover closes without confirming', async () => {
    await mountPicker()
    const pop = await openPopover()
    await clickRow(pop, 1)
    await wrapper.get('[data-testid="channel-button"]').trigger('click')
    await flushPromises()
    expect(localStorage.getItem(channelCacheKey)).toBeNull()
    expect(lastChannels()).toEqual([1, 2])
  })

  it('should take over an outside model and the channels handed with it', async () => {
    localStorage.setItem(channelCacheKey, JSON.stringify({ 1: [1] }))
    await mountPicker({ modelid: 2, channels: [] })
    cloud.held = []
    await wrapper.setProps({ modelid: 1, channels: [2] })
    cloud.held.forEach((go) => go())
    await flushPromises()
    expect(cloud.posts.at(-1)).toEqual(['/aigc/models/channellist', { model_id: 1 }])
    expect(lastChannels()).toEqual([2])
    await wrapper.setProps({ channels: [1, 2] })
    expect(lastChannels()).toEqual([1, 2])
  })

  it('should apply only the answer for the model chosen last', async () => {
    await mountPicker()
    cloud.held = []
    await choose(2)
    await choose(1)
    const [forModel2, forModel1] = cloud.held
    forModel1()
    await flushPromises()
    forModel2()
    await flushPromises()
    expect(lastChannels()).toEqual([1, 2])
  })

  it('should leave no channels and show the cloud\'s message when the list fails', async () => {
    cloud.channels = {}
    await mountPicker()
    expect(toasts.error).toEqual(['模型不存在'])
    expect(wrapper.emitted('update:channels')).toBeUndefined()
    const pop = await openPopover()
    expect(pop.textContent).toContain('该模型暂无需选择通道')
  })
})
