import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { defaultSubtitleSettings } from '@/types/taskForm'

const backend = vi.hoisted(() => ({
  warnings: [] as string[],
  frames: [] as string[],
  generated: true,
  /** When set, a generation answers only once this is called (with whether it made pictures). */
  finishGeneration: null as ((made: boolean) => void) | null,
  holdGeneration: false,
}))
const detection = vi.hoisted(() => ({ calls: [] as string[], answers: [] as { resolve: (v: unknown) => void; reject: (e: Error) => void }[] }))
vi.mock('@/bridge', async () => ({
  events: (await import('@/utils/backendEventsForTests')).fakeBackendEvents(),
  Core: {
    GetKeyFrameList: async () => backend.frames,
    GenerateKeyFrame: () =>
      backend.holdGeneration ? new Promise((resolve) => (backend.finishGeneration = resolve)) : Promise.resolve(backend.generated),
    DetectSubtitleBand: (path: string) => {
      detection.calls.push(path)
      return new Promise((resolve, reject) => detection.answers.push({ resolve, reject }))
    },
  },
  HttpApi: { POST: async () => ({ status: 2, list: [{ id: 3, color: '#ff0000', bg_color: '#000000' }] }) },
}))
vi.mock('@/utils/feedback', () => ({
  toastError: vi.fn(),
  toastWarning: (t: string) => backend.warnings.push(t),
}))

import { toastError } from '@/utils/feedback'
import { events } from '@/bridge'
import type { FakeBackendEvents } from '@/utils/backendEventsForTests'
import BlurPicker from './BlurPicker.vue'
import PositionPicker from './PositionPicker.vue'

// jsdom lays nothing out: the key frame is 640 × 360 on screen (1920 × 1080 in the file) and the
// sample subtitle 26 px high.
const layout: [object, string, () => number][] = [
  [HTMLImageElement.prototype, 'clientHeight', () => 360],
  [HTMLImageElement.prototype, 'naturalHeight', () => 1080],
  [HTMLElement.prototype, 'offsetHeight', () => 26],
]
const saved = layout.map(([proto, key]) => Object.getOwnPropertyDescriptor(proto, key))
beforeAll(() => {
  for (const [proto, key, get] of layout) Object.defineProperty(proto, key, { configurable: true, get })
  HTMLElement.prototype.getBoundingClientRect = () => ({ left: 100, top: 50, width: 640, height: 360 }) as DOMRect
})
afterAll(() => layout.forEach(([proto, key], i) => saved[i] && Object.defineProperty(proto, key, saved[i]!)))

const q = (testid: string) => document.body.querySelector<HTMLElement>(`[data-testid="${testid}"]`)
const mouse = (target: EventTarget, type: string, clientX: number, clientY: number) =>
  target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX, clientY }))

// The owner's arguments as each picker's props: the material, the film, and what to start from.
const propsOf = (component: unknown, [materialId, videoPath, subtitle, band]: unknown[]) =>
  component === PositionPicker ? { materialId, videoPath, subtitle } : { materialId, videoPath, band: band ?? null }

/** Mounts the picker hidden and shows it, as its owner does. */
async function showPicker<T>(component: T, ...args: unknown[]) {
  const wrapper = mount(component as any, { attachTo: document.body, props: { show: false, ...propsOf(component, args) } })
  await wrapper.setProps({ show: true })
  await flushPromises()
  return wrapper
}

/** Hides the picker and shows it again. */
async function showAgain(w: VueWrapper) {
  await w.setProps({ show: false })
  await w.setProps({ show: true })
}

async function openPicker<T>(component: T, ...args: unknown[]) {
  const wrapper = await showPicker(component, ...args)
  q('key-frame')!.dispatchEvent(new Event('load'))
  await flushPromises()
  return wrapper
}

let wrapper: VueWrapper
beforeEach(() =>
  Object.assign(backend, { warnings: [], frames: ['/w/temp/frame/7/frame_1.jpg'], generated: true, holdGeneration: false, finishGeneration: null }),
)
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('PositionPicker', () => {
  const sampleTop = () => q('position-sample')!.style.top
  const open = (positionY: number) => openPicker(PositionPicker, 7, '/v/film.mp4', { ...defaultSubtitleSettings(), positionY })

  it.each([
    { positionY: 10, top: '36px' },
    { positionY: 0, top: '234px' }, // 65 % of 360
  ])('should place a sample of positionY $positionY at $top', async ({ positionY, top }) => {
    wrapper = await open(positionY)
    expect(sampleTop()).toBe(top)
  })

  it.each([
    { name: 'above the picture stops at its top', dy: -500, top: '0px', saved: 0 },
    { name: 'below the picture stops with the sample on its bottom', dy: 500, top: '334px', saved: 92.78 },
    { name: 'inside moves by the distance', dy: 54, top: '90px', saved: 25 },
  ])('should save a drag $name', async ({ dy, top, saved }) => {
    wrapper = await open(10)
    mouse(q('key-frame-stage')!, 'mousedown', 400, 100)
    mouse(window, 'mousemove', 400, 100 + dy / 2)
    mouse(window, 'mousemove', 400, 100 + dy)
    mouse(window, 'mouseup', 400, 100 + dy)
    await flushPromises()
    expect(sampleTop()).toBe(top)
    q('position-save')!.click()
    expect(wrapper.emitted('saveposition')).toEqual([[saved]])
  })

  it.each([
    { name: 'the picture', made: true, after: 'key-frame' },
    { name: 'the empty state', made: false, after: 'key-frame-empty' },
  ])('should show only the spinner while key frames are made, then $name', async ({ made, after }) => {
    const frames = backend.frames
    Object.assign(backend, { frames: [], holdGeneration: true })
    wrapper = await showPicker(PositionPicker, 7, '/v/film.mp4', defaultSubtitleSettings())
    const picker = q('position-picker')!
    expect(picker.textContent).toContain('生成关键帧中')
    expect(picker.textContent).not.toContain('请选择图片')
    expect(q('key-frame')).toBeNull()
    if (made) backend.frames = frames
    backend.finishGeneration!(made)
    await flushPromises()
    expect(q(after)).not.toBeNull()
    expect(q('position-picker')!.querySelector('.n-spin-body')).toBeNull()
    expect(q('position-picker')!.textContent!.includes('请选择图片')).toBe(!made)
  })

  it('should restyle its own sample with a chosen style and pass the style on', async () => {
    wrapper = await open(10)
    q('position-picker')!.querySelector<HTMLElement>('.chooser')!.click()
    await flushPromises()
    q('style-tile')!.click()
    await flushPromises()
    const sample = q('position-sample')!.querySelector<HTMLElement>('[data-testid="subtitle-sample"]')!
    expect(sample.style.color).toBe('rgb(255, 0, 0)')
    expect(sample.style.textShadow).toBe('none')
    expect(wrapper.emitted('choose')).toEqual([[{ id: 3, color: '#ff0000', bg_color: '#000000' }]])
  })

  it('should move the sample when a typed percentage is committed', async () => {
    wrapper = await open(10)
    const input = q('position-input')!.querySelector('input')!
    input.value = '50'
    input.dispatchEvent(new Event('input'))
    input.dispatchEvent(new FocusEvent('blur'))
    await flushPromises()
    expect(sampleTop()).toBe('180px')
  })
})

describe('BlurPicker', () => {
  const draw = (from: [number, number], to: [number, number]) => {
    mouse(q('key-frame-stage')!, 'mousedown', ...from)
    mouse(window, 'mousemove', ...to)
    mouse(window, 'mouseup', ...to)
  }

  it('should hand on the drawn band in source pixels', async () => {
    wrapper = await openPicker(BlurPicker, 7, '/v/film.mp4', 2)
    // 300 → 350 on screen is 250 → 300 inside the picture: rows 750 → 900 of the source
    draw([700, 350], [120, 300])
    await flushPromises()
    expect(q('blur-selection')!.style.cssText).toContain('top: 250px')
    q('blur-confirm')!.click()
    expect(wrapper.emitted('blursuccess')).toEqual([[745, 162]])
  })

  it.each([
    { name: 'a slip', from: [200, 300], to: [208, 340] },
    { name: 'nothing drawn', from: null, to: null },
  ])('should ask for a selection after $name', async ({ from, to }) => {
    wrapper = await openPicker(BlurPicker, 7, '/v/film.mp4', 2)
    if (from && to) draw(from as [number, number], to as [number, number])
    await flushPromises()
    q('blur-confirm')!.click()
    expect(wrapper.emitted('blursuccess')).toBeUndefined()
    expect(backend.warnings).toEqual(['请先选择模糊区域'])
  })

  it('should stay usable with an empty picture when no frames could be made', async () => {
    Object.assign(backend, { frames: [], generated: false })
    wrapper = await showPicker(BlurPicker, 7, '/v/film.mp4', 2)
    expect(q('key-frame-stage')!.textContent).toBe('请选择图片')
    expect(backend.warnings).toEqual(['生成视频关键帧失败'])
    const refresh = [...document.body.querySelectorAll('button')].find((b) => b.textContent!.includes('刷新关键帧'))!
    expect(refresh.disabled).toBe(false)
    Object.assign(backend, { frames: ['/w/temp/frame/7/frame_1.jpg'], generated: true })
    refresh.click()
    await flushPromises()
    expect(q('key-frame')).not.toBeNull()
  })

  it('should forget the selection when opened again', async () => {
    wrapper = await openPicker(BlurPicker, 7, '/v/film.mp4', 2)
    draw([200, 100], [400, 200])
    await showAgain(wrapper)
    await flushPromises()
    expect(q('blur-selection')).toBeNull()
  })
})

describe('BlurPicker band detection', () => {
  const film = (name: string) => `/v/${name}.mp4`
  const answer = (value: unknown) => detection.answers.shift()!.resolve(value)
  const bandStyle = () => q('blur-selection')?.style
  const press = async (testid: string) => {
    q(testid)!.click()
    await flushPromises()
  }

  beforeEach(() => {
    detection.calls = []
    detection.answers = []
    vi.mocked(toastError).mockClear()
  })

  it('should show the found band over its rows while saying it is looking, and hand it back unchanged', async () => {
    wrapper = await openPicker(BlurPicker, 7, film('found'), 2)
    await press('blur-detect')
    expect(detection.calls).toEqual([film('found')])
    expect(q('blur-detecting')!.textContent!.trim()).toBe('正在识别字幕区域…')
    // Only reports about this film count.
    const backendEvents = events as unknown as FakeBackendEvents
    backendEvents.emit('subtitleBandProgress', { path: film('other'), percent: 80 })
    backendEvents.emit('subtitleBandProgress', { path: film('found'), percent: 37 })
    await flushPromises()
    expect(q('blur-detecting')!.textContent!.trim()).toBe('正在识别字幕区域… 37%')
    // rows 900..960 of the 1080-row source, less the margins: rows 905..953, 301.67..317.67 on screen
    answer({ found: true, top: 900, height: 60, confidence: 0.9 })
    await flushPromises()
    expect(q('blur-detecting')).toBeNull()
    expect(parseFloat(bandStyle()!.top)).toBeCloseTo(301.67, 1)
    expect(parseFloat(bandStyle()!.height)).toBeCloseTo(16, 1)
    await press('blur-confirm')
    expect(wrapper.emitted('blursuccess')).toEqual([[900, 60]])
  })

  it.each([
    { name: 'finds nothing', settle: () => answer({ found: false, top: 0, height: 0, confidence: 0 }), warnings: ['未检测到字幕'], error: null },
    { name: 'fails', settle: () => detection.answers.shift()!.reject(new Error('读取视频失败')), warnings: [], error: '读取视频失败' },
  ])('should keep the selection empty and say so when detection $name', async ({ settle, warnings, error }) => {
    wrapper = await openPicker(BlurPicker, 7, film(`none-${warnings.length}`), 2)
    await press('blur-detect')
    settle()
    await flushPromises()
    expect(q('blur-selection')).toBeNull()
    expect(q('blur-detecting')).toBeNull()
    expect(backend.warnings).toEqual(warnings)
    expect(vi.mocked(toastError).mock.calls).toEqual(error ? [[error]] : [])
  })

  it('should start from the band the owner holds and keep it on its rows when the frame is shown larger', async () => {
    let resized: () => void = () => {}
    vi.stubGlobal('ResizeObserver', class {
      constructor(callback: () => void) {
        resized = callback
      }
      observe() {}
      disconnect() {}
    })
    try {
      wrapper = await openPicker(BlurPicker, 7, film('held'), 2, { top: 745, height: 162 })
      expect(bandStyle()!.top).toBe('250px')
      Object.defineProperty(q('key-frame')!, 'clientHeight', { configurable: true, value: 720 })
      resized()
      await flushPromises()
      expect(bandStyle()!.top).toBe('500px')
      expect(bandStyle()!.height).toBe('100px')
      await press('blur-confirm')
      expect(wrapper.emitted('blursuccess')).toEqual([[745, 162]])
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('should drop an answer that comes after the picker was opened again or after a band was drawn by hand', async () => {
    wrapper = await openPicker(BlurPicker, 7, film('late'), 2)
    await press('blur-detect')
    await showAgain(wrapper)
    await flushPromises()
    answer({ found: true, top: 900, height: 60, confidence: 0.9 })
    await flushPromises()
    expect(q('blur-selection')).toBeNull()

    await press('blur-detect')
    mouse(q('key-frame-stage')!, 'mousedown', 120, 300)
    mouse(window, 'mousemove', 700, 350)
    mouse(window, 'mouseup', 700, 350)
    answer({ found: true, top: 900, height: 60, confidence: 0.9 })
    await flushPromises()
    await press('blur-confirm')
    expect(wrapper.emitted('blursuccess')).toEqual([[745, 162]])
  })
})

describe('BlurPicker band edges', () => {
  // The held band covers rows 750..900 of the source, 250..300 inside the picture, 300..350 on screen.
  it.each([
    { name: 'the bottom edge down to row 990', edge: 'bottom', to: 380, band: [745, 252] },
    { name: 'the top edge up to row 150', edge: 'top', to: 100, band: [145, 762] },
    { name: 'the top edge past the bottom stops a slip above it', edge: 'top', to: 400, band: [865, 42] },
  ])('should move $name and hand on the adjusted band', async ({ edge, to, band }) => {
    wrapper = await openPicker(BlurPicker, 7, '/v/edges.mp4', 2, { top: 745, height: 162 })
    const grip = q(`blur-edge-${edge}`)!
    mouse(grip, 'mousedown', 400, edge === 'top' ? 300 : 350)
    mouse(window, 'mousemove', 400, to)
    mouse(window, 'mouseup', 400, to)
    await flushPromises()
    q('blur-confirm')!.click()
    expect(wrapper.emitted('blursuccess')).toEqual([band])
  })
})
