import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, watch } from 'vue'
import { enableAutoUnmount, flushPromises, mount, type VueWrapper } from '@vue/test-utils'

const cloud = vi.hoisted(() => ({ posts: [] as [string, any][] }))
const opened = vi.hoisted(() => ({ position: [] as unknown[][] }))

vi.mock('@/api/client', () => ({
  post: async (path: string, data: any) => {
    cloud.posts.push([path, data])
    if (path === '/aigc/material/detail') return { status: 2, data: { video: { id: 1, duration: 45 } } }
    return { status: 2, msg: '提交成功' }
  },
  errorText: String,
  isOk: (r: { status: number }) => r.status === 2,
}))
vi.mock('@/bridge', async () => ({
  events: (await import('@/utils/backendEventsForTests')).fakeBackendEvents(),
  AppConfig: { GetClipConfigs: async () => '', SaveClipConfigs: async () => '' },
}))
vi.mock('@/utils/feedback', () => ({
  feedback: {},
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  toastWarning: vi.fn(),
}))

const detection = vi.hoisted(() => ({ calls: [] as string[], answer: (_band: unknown) => {} }))
vi.mock('@/components/subtitle/detectBand', async (original) => ({
  ...(await original<typeof import('@/components/subtitle/detectBand')>()),
  detectSubtitleBand: (path: string) => {
    detection.calls.push(path)
    return new Promise((resolve) => (detection.answer = resolve))
  },
}))

import { events } from '@/bridge'
import type { FakeBackendEvents } from '@/utils/backendEventsForTests'
import ClipDialog from './ClipDialog.vue'

// A dialog left mounted keeps the UI library's observers running past the test environment.
enableAutoUnmount(afterEach)

// The option panels are other screens: here they only need to exist and, for the position picker, to
// record how the dialog opens it.
const panel = (name: string, expose: Record<string, unknown> = {}) =>
  defineComponent({ name, setup: (_p, { expose: ex }) => (ex(expose), () => h('div', { class: name })) })
const stubs = {
  Modal: defineComponent({
    props: { show: Boolean },
    setup: (props, { slots }) => () => (props.show ? h('div', { class: 'modal' }, [slots.default?.(), slots.footer?.()]) : null),
  }),
  ModelChannelPicker: panel('ModelChannelPicker', { setModelId: () => {} }),
  VoicePicker: panel('VoicePicker'),
  ClonePanel: panel('ClonePanel'),
  StylePanel: panel('StylePanel'),
  FontPanel: panel('FontPanel'),
  MusicPanel: panel('MusicPanel'),
  BlurPicker: panel('BlurPicker'),
  // Records what the position picker is shown with, each time it is shown.
  PositionPicker: defineComponent({
    props: { show: Boolean, materialId: Number, videoPath: String, subtitle: Object },
    setup(props) {
      watch(
        () => props.show,
        (shown) => shown && opened.position.push([props.materialId, props.videoPath, { ...props.subtitle }]),
      )
      return () => h('div', { class: 'PositionPicker' })
    },
  }),
  ReferenceSelect: panel('ReferenceSelect'),
  PresetSelect: panel('PresetSelect', { reload: async () => {} }),
}

async function openDialog(): Promise<VueWrapper<any>> {
  const wrapper = mount(ClipDialog, { props: { show: true, videos: [{ id: 1, path: '/films/a.mp4' }] }, global: { stubs } })
  await flushPromises()
  return wrapper
}

const hasSection = (w: VueWrapper<any>, id: string) => w.find(`[data-testid="${id}"]`).exists()
const tile = (w: VueWrapper<any>, section: string, id: string | number) =>
  w.find(`[data-testid="${section}"] [data-testid="tile-${id}"]`)

// Naive's components take seconds to mount on a busy machine.
describe('ClipDialog', { timeout: 20_000 }, () => {
  beforeEach(() => {
    cloud.posts = []
    opened.position = []
  })

  it('should hide the voice section and the blur switch for subtitle-only narration', async () => {
    const w = await openDialog()
    expect(hasSection(w, 'section-voice')).toBe(true)
    expect(hasSection(w, 'blur-switch')).toBe(true)
    await tile(w, 'clip-plan', 3).trigger('click')
    expect(hasSection(w, 'section-voice')).toBe(false)
    expect(hasSection(w, 'blur-switch')).toBe(false)
  })

  it('should offer the plan-specific style hints and put a hint text in place of what was typed', async () => {
    const w = await openDialog()
    const labels = () => w.findAll('.hint-buttons button').map((b) => b.text())
    expect(labels()).toContain('开头高光')
    await tile(w, 'clip-plan', 1).trigger('click')
    expect(labels()).toContain('原声数量')
    expect(labels()).not.toContain('开头高光')
    await w.find('textarea').setValue('我写的')
    await w.findAll('.hint-buttons button').find((b) => b.text() === '控制风格')!.trigger('click')
    expect((w.find('textarea').element as HTMLTextAreaElement).value).toBe('使用幽默风趣解说风格')
  })

  it('should open the position picker at 65 % on a custom position and hide the style section without subtitles', async () => {
    const w = await openDialog()
    await tile(w, 'section-position', 'customize').trigger('click')
    expect(opened.position).toHaveLength(1)
    expect(opened.position[0].slice(0, 2)).toEqual([1, '/films/a.mp4'])
    expect(opened.position[0][2]).toMatchObject({ position: 'customize', positionY: 65 })
    expect(w.find('[data-testid="position-y"]').text()).toBe('Y轴: 65%')
    await tile(w, 'section-position', 'nosubtitle').trigger('click')
    expect(hasSection(w, 'section-style')).toBe(false)
    expect(hasSection(w, 'position-y')).toBe(false)
  })

  it('should send one task for the material and report success with its id', async () => {
    const w = await openDialog()
    await w.find('[data-testid="blur-switch"]').trigger('click')
    await w.find('[data-testid="clip-submit"]').trigger('click')
    await flushPromises()
    const added = cloud.posts.filter(([path]) => path === '/aigc/narrate/addtask')
    expect(added).toHaveLength(1)
    expect(added[0][1]).toMatchObject({ videoid: 1, duration: 45 })
    expect(JSON.parse(added[0][1].subtitle).blur).toBe(1)
    expect(w.emitted('success')).toEqual([[{ id: 1, path: '/films/a.mp4' }]])
    expect(w.emitted('update:show')).toEqual([[false]])
  })

  it('should fill the blur band by itself once blur is switched on, saying so on the band line', async () => {
    detection.calls = []
    const w = await openDialog()
    expect(detection.calls).toEqual([])
    await w.find('[data-testid="blur-switch"]').trigger('click')
    await flushPromises()
    expect(detection.calls).toEqual(['/films/a.mp4'])
    expect(w.find('[data-testid="band-detection"]').text()).toBe('识别中…')
    ;(events as unknown as FakeBackendEvents).emit('subtitleBandProgress', { path: '/films/a.mp4', percent: 64.4 })
    await flushPromises()
    expect(w.find('[data-testid="band-detection"]').text()).toBe('识别中… 64%')
    detection.answer({ found: true, top: 300, height: 48, confidence: 0.8 })
    await flushPromises()
    expect(w.find('[data-testid="blur-band"]').text()).toBe('顶边: 300px | 高度: 48px')
    expect(w.find('[data-testid="band-detection"]').text()).toBe('已自动识别')
  })
})
