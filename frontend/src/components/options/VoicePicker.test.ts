import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { installAudio, voice } from './voiceTestKit'

const cloud = vi.hoisted(() => ({ posts: [] as [string, any][], voices: new Map<number, any>() }))
const toasts = vi.hoisted(() => ({ error: [] as string[], warning: [] as string[] }))
vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async (path: string, data: any) => {
      cloud.posts.push([path, data])
      if (path === '/aigc/voice/list') return { status: 2, list: [...cloud.voices.values()], total: cloud.voices.size }
      const v = cloud.voices.get(data.id)
      return v ? { status: 2, data: v } : { status: 1, msg: '音色不存在' }
    },
  },
}))
vi.mock('@/utils/feedback', () => ({
  toast: (kind: 'error' | 'warning', t: string) => toasts[kind].push(t),
  toastError: (t: string) => toasts.error.push(t),
  toastWarning: (t: string) => toasts.warning.push(t),
}))

import VoicePicker from './VoicePicker.vue'
import VoiceBrowser from './VoiceBrowser.vue'

describe('VoicePicker', { timeout: 20_000 }, () => {
  let wrapper: VueWrapper<any>
  let started: string[]

  beforeEach(() => {
    cloud.posts = []
    cloud.voices = new Map([111, 112].map((id) => [id, voice(id)]))
    cloud.voices.set(113, voice(113, ''))
    toasts.error = []
    toasts.warning = []
    started = installAudio()
  })
  afterEach(() => {
    wrapper?.unmount()
    document.body.innerHTML = ''
    vi.restoreAllMocks()
  })

  async function mountPicker(modelValue: number) {
    wrapper = mount(VoicePicker, { props: { modelValue, videopath: '/v/a.mp4', videoid: 7 }, attachTo: document.body })
    await flushPromises()
  }
  const name = () => wrapper.get('[data-testid="voice-picker-name"]').text()
  const demoButton = () => wrapper.get('[data-testid="voice-picker-demo"]')
  const playing = () => demoButton().attributes('title') === '暂停'

  it('should show the voice of the id at start and after every change of the id', async () => {
    await mountPicker(111)
    expect(wrapper.text()).toContain('音色选择')
    expect(name()).toBe('音色111')
    await wrapper.setProps({ modelValue: 112 })
    await flushPromises()
    expect(name()).toBe('音色112')
    expect(cloud.posts).toEqual([
      ['/aigc/voice/get', { id: 111 }],
      ['/aigc/voice/get', { id: 112 }],
    ])
    await wrapper.setProps({ modelValue: 999 })
    await flushPromises()
    expect(toasts.error).toEqual(['音色不存在'])
    expect(name()).toBe('')
  })

  it('should show the default voice dimmed without asking the cloud', async () => {
    await mountPicker(0)
    expect(name()).toBe('默认音色(点击选择)')
    expect(cloud.posts).toEqual([])
  })

  it('should play the demo until it ends, and refuse a voice without one', async () => {
    await mountPicker(111)
    await demoButton().trigger('click')
    await flushPromises()
    expect(started).toEqual(['http://127.0.0.1:9/voice/demo/111'])
    expect(playing()).toBe(true)
    const audio = vi.mocked(HTMLMediaElement.prototype.play).mock.contexts[0] as HTMLMediaElement
    audio.dispatchEvent(new Event('ended'))
    await flushPromises()
    expect(playing()).toBe(false)
    await wrapper.setProps({ modelValue: 113 })
    await flushPromises()
    await demoButton().trigger('click')
    expect(toasts.warning).toEqual(['该音色无演示音频!'])
    expect(started).toHaveLength(1)
  })

  it('should open the browser on the current voice and hand on a chosen voice, refusing one without id', async () => {
    await mountPicker(111)
    await wrapper.get('[data-testid="voice-picker-open"]').trigger('click')
    await flushPromises()
    const chosen = document.querySelector<HTMLButtonElement>('[data-testid="voice-card-111"] [data-testid="voice-choose"]')!
    expect(chosen.disabled).toBe(true)
    const browser = wrapper.findComponent(VoiceBrowser)
    browser.vm.$emit('choose', { id: 0, pt: 5, name: '' })
    expect(toasts.warning).toEqual(['请选择正确的音色!'])
    expect(wrapper.emitted('choose')).toBeUndefined()
    document.querySelector<HTMLElement>('[data-testid="voice-card-112"] [data-testid="voice-choose"]')!.click()
    expect(wrapper.emitted('choose')).toEqual([[cloud.voices.get(112)]])
  })

  it('should stop its demo when a demo starts in the browser', async () => {
    await mountPicker(111)
    await demoButton().trigger('click')
    await flushPromises()
    await wrapper.get('[data-testid="voice-picker-open"]').trigger('click')
    await flushPromises()
    document.querySelector<HTMLElement>('[data-testid="voice-card-112"] [data-testid="voice-demo"]')!.click()
    await vi.waitFor(() => expect(started.at(-1)).toBe('http://127.0.0.1:9/voice/demo/112'))
    await vi.waitFor(() => expect(playing()).toBe(false))
  })
})
