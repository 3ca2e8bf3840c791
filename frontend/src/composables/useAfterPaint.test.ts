import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { useAfterPaint } from './useAfterPaint'

const Outline = defineComponent({
  setup() {
    const painted = useAfterPaint()
    return () => h('div', painted.value ? 'heavy part' : 'outline')
  },
})

describe('useAfterPaint', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'requestAnimationFrame'] }))
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
  })

  it('should draw the heavy part in the turn after the first frame', async () => {
    const wrapper = mount(Outline)
    expect(wrapper.text()).toBe('outline')
    vi.advanceTimersByTime(20)
    await wrapper.vm.$nextTick()
    expect(wrapper.text()).toBe('heavy part')
  })

  it('should draw it in a window that gets no frames yet', async () => {
    vi.stubGlobal('requestAnimationFrame', () => 0)
    const wrapper = mount(Outline)
    vi.advanceTimersByTime(100)
    await wrapper.vm.$nextTick()
    expect(wrapper.text()).toBe('outline')
    vi.advanceTimersByTime(250)
    await wrapper.vm.$nextTick()
    expect(wrapper.text()).toBe('heavy part')
  })
})
