import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { installAudio, voice } from './voiceTestKit'

const cloud = vi.hoisted(() => ({ posts: [] as [string, any][], answer: (_data: any): any => ({}) }))
const toasts = vi.hoisted(() => ({ error: [] as string[], warning: [] as string[] }))
vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async (path: string, data: any) => {
      cloud.posts.push([path, structuredClone(data)])
      return cloud.answer(data)
    },
  },
}))
vi.mock('@/utils/feedback', () => ({
  toast: (kind: 'error' | 'warning', t: string) => toasts[kind].push(t),
  toastError: (t: string) => toasts.error.push(t),
  toastWarning: (t: string) => toasts.warning.push(t),
}))

import VoiceBrowser from './VoiceBrowser.vue'

/** A catalogue of 25 voices served in pages; voice 3 has no demo. */
const catalogue = Array.from({ length: 25 }, (_, i) => voice(i + 1, i === 2 ? '' : undefined))
const pageOf = (data: any) => ({
  status: 2,
  list: catalogue.slice((data.page - 1) * data.size, data.page * data.size),
  total: catalogue.length,
})

// Naive's pager and modal take seconds to render on a busy machine.
describe('VoiceBrowser', { timeout: 20_000 }, () => {
  let wrapper: VueWrapper<any>
  let started: string[]

  beforeEach(() => {
    cloud.posts = []
    cloud.answer = pageOf
    toasts.error = []
    toasts.warning = []
    started = installAudio()
    vi.useFakeTimers({ shouldAdvanceTime: true })
  })
  afterEach(() => {
    wrapper?.unmount()
    document.body.innerHTML = ''
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  async function open(current = 2) {
    wrapper = mount(VoiceBrowser, {
      attachTo: document.body,
      props: { show: true, chosenId: current, 'onUpdate:show': (show: boolean) => wrapper.setProps({ show }) },
    })
    await flushPromises()
  }
  async function reopen() {
    await wrapper.setProps({ show: false })
    await wrapper.setProps({ show: true })
    await flushPromises()
  }
  const card = (id: number) => document.querySelector<HTMLElement>(`[data-testid="voice-card-${id}"]`)!
  const cards = () => document.querySelectorAll('[data-testid^="voice-card-"]')
  const pager = () => document.querySelector('.voice-pager')

  it('should open on page 1 of the type-5 voices with the chosen voice not choosable', async () => {
    await open(2)
    expect(cloud.posts).toEqual([['/aigc/voice/list', { pt: 5, cateid: null, page: 1, size: 20, ismy: false }]])
    expect(document.body.textContent).toContain('音色选择')
    expect(cards()).toHaveLength(20)
    expect(card(2).querySelector<HTMLButtonElement>('[data-testid="voice-choose"]')!.disabled).toBe(true)
    expect(card(1).querySelector<HTMLButtonElement>('[data-testid="voice-choose"]')!.disabled).toBe(false)
  })

  it('should page through the voices and reset to page 1 on the next open', async () => {
    await open()
    expect(pager()).not.toBeNull()
    document.querySelectorAll<HTMLElement>('.n-pagination-item')[2].click()
    await flushPromises()
    expect(cloud.posts.at(-1)![1].page).toBe(2)
    expect(cards()).toHaveLength(5)
    expect(pager()).not.toBeNull()
    await reopen()
    expect(cloud.posts.at(-1)![1].page).toBe(1)
  })

  it('should hide the pager when every voice is shown, and show the empty text without voices', async () => {
    cloud.answer = () => ({ status: 2, list: catalogue.slice(0, 6), total: 6 })
    await open()
    expect(pager()).toBeNull()
    cloud.answer = () => ({ status: 2, list: [], total: 0 })
    await reopen()
    expect(document.body.textContent).toContain('暂无音色')
  })

  it('should show the cloud\'s message and an empty grid when the list fails', async () => {
    await open()
    cloud.answer = () => ({ status: 1, msg: '登录已过期' })
    await reopen()
    expect(toasts.error).toEqual(['登录已过期'])
    expect(cards()).toHaveLength(0)
  })

  it('should play one demo at a time, 50 ms after the click, and pause it on a second click', async () => {
    await open()
    const demoButton = (id: number) => card(id).querySelector<HTMLElement>('[data-testid="voice-demo"]')!
    demoButton(1).click()
    await vi.advanceTimersByTimeAsync(10)
    expect(started).toEqual([])
    await vi.advanceTimersByTimeAsync(50)
    expect(started).toEqual(['http://127.0.0.1:9/voice/demo/1'])
    demoButton(4).click()
    await vi.advanceTimersByTimeAsync(60)
    expect(started.at(-1)).toBe('http://127.0.0.1:9/voice/demo/4')
    expect(document.querySelectorAll('.voice-card.playing')).toHaveLength(1)
    expect(card(4).classList.contains('playing')).toBe(true)
    demoButton(4).click()
    await vi.advanceTimersByTimeAsync(10)
    expect(document.querySelectorAll('.voice-card.playing')).toHaveLength(0)
    demoButton(3).click()
    expect(toasts.warning).toEqual(['该音色无演示音频!'])
  })

  it('should hand the chosen voice on and close', async () => {
    await open()
    card(5).querySelector<HTMLElement>('[data-testid="voice-choose"]')!.click()
    await flushPromises()
    expect(wrapper.emitted('choose')).toEqual([[catalogue[4]]])
    expect(wrapper.emitted('update:show')).toEqual([[false]])
    expect(wrapper.findComponent({ name: 'Modal' }).props('show')).toBe(false)
  })
})
