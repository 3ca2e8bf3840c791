import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { computed, nextTick, ref } from 'vue'
import { flushPromises } from '@vue/test-utils'

const backend = vi.hoisted(() => ({
  calls: [] as string[],
  answers: [] as { resolve: (v: unknown) => void; reject: (e: Error) => void }[],
}))
vi.mock('@/bridge', () => ({
  Core: {
    DetectSubtitleBand: (path: string) => {
      backend.calls.push(path)
      return new Promise((resolve, reject) => backend.answers.push({ resolve, reject }))
    },
  },
}))

import { useBandDetection } from './useBandDetection'
import { defaultSubtitleSettings } from '@/types/taskForm'

const found = { found: true, top: 300, height: 48, confidence: 0.8 }

// The dialog as the composable sees it: shown and loaded, blur switched on or off, the current film.
function dialog(start: { blur?: 0 | 1; blurtop?: number; blurheight?: number; active?: boolean } = {}) {
  const { active = true, ...band } = start
  const d = {
    active: ref(active),
    videoPath: ref('/films/a.mp4'),
    subtitle: ref({ ...defaultSubtitleSettings(), blur: 1 as 0 | 1, ...band }),
  }
  const detection = useBandDetection({ ...d, wanted: computed(() => d.subtitle.value.blur === 1) })
  return { ...d, detection, band: () => [d.subtitle.value.blurtop, d.subtitle.value.blurheight] }
}

async function settle(value: unknown) {
  const answer = backend.answers.shift()!
  if (value instanceof Error) answer.reject(value)
  else answer.resolve(value)
  await flushPromises()
}

describe('useBandDetection', () => {
  beforeEach(() => {
    backend.calls = []
    backend.answers = []
  })
  // A film's detection still running is shared by later requests: none may outlive its test.
  afterEach(async () => {
    for (const open of backend.answers) open.resolve(null)
    await flushPromises()
  })

  it('should fill the band once for the film while saying it is looking', async () => {
    const d = dialog()
    await nextTick()
    expect(backend.calls).toEqual(['/films/a.mp4'])
    expect(d.detection.state.value).toBe('detecting')
    await settle(found)
    expect(d.band()).toEqual([300, 48])
    expect(d.detection.state.value).toBe('found')
    d.subtitle.value.blur = 0
    await nextTick()
    d.subtitle.value.blur = 1
    await nextTick()
    expect(backend.calls).toHaveLength(1)
    expect(d.detection.state.value).toBe('found')
  })

  it.each([
    { name: 'a band is already held', start: { blurtop: 250, blurheight: 40 } },
    { name: 'blur is off', start: { blur: 0 as const } },
    { name: 'the dialog is still loading', start: { active: false } },
  ])('should not look when $name', async ({ start }) => {
    dialog(start)
    await nextTick()
    expect(backend.calls).toEqual([])
  })

  it('should look when blur is switched on, and again for the same film only in a new opening', async () => {
    const d = dialog({ blur: 0 })
    d.subtitle.value.blur = 1
    await nextTick()
    expect(backend.calls).toEqual(['/films/a.mp4'])
    await settle({ found: false, top: 0, height: 0, confidence: 0 })
    expect(d.detection.state.value).toBe('none')
    expect(d.band()).toEqual([0, 0])
    d.subtitle.value.blur = 0
    await nextTick()
    d.subtitle.value.blur = 1
    await nextTick()
    expect(backend.calls).toHaveLength(1)
    // closed and opened again on the same film with the defaults
    d.active.value = false
    await nextTick()
    d.active.value = true
    await nextTick()
    expect(backend.calls).toHaveLength(2)
  })

  it('should show a failure in its state, never as a band', async () => {
    const d = dialog()
    await nextTick()
    await settle(new Error('读取视频失败'))
    expect(d.detection.state.value).toBe('failed')
    expect(d.detection.failure.value).toBe('读取视频失败')
    expect(d.band()).toEqual([0, 0])
  })

  it.each([
    { name: 'the dialog was closed', meanwhile: (d: ReturnType<typeof dialog>) => (d.active.value = false), band: [0, 0] },
    { name: 'the film changed', meanwhile: (d: ReturnType<typeof dialog>) => (d.videoPath.value = '/films/b.mp4'), band: [0, 0] },
    {
      name: 'a band was picked by hand',
      meanwhile: (d: ReturnType<typeof dialog>) => Object.assign(d.subtitle.value, { blurtop: 120, blurheight: 30 }),
      band: [120, 30],
    },
    {
      name: 'a preset brought a band',
      meanwhile: (d: ReturnType<typeof dialog>) => (d.subtitle.value = { ...defaultSubtitleSettings(), blur: 1, blurtop: 90, blurheight: 20 }),
      band: [90, 20],
    },
  ])('should drop a late answer when $name', async ({ meanwhile, band }) => {
    const d = dialog()
    await nextTick()
    meanwhile(d)
    await nextTick()
    await settle(found)
    for (const stillOpen of backend.answers) stillOpen.resolve({ found: false, top: 0, height: 0, confidence: 0 })
    await flushPromises()
    expect(d.band()).toEqual(band)
    expect(['idle', 'none']).toContain(d.detection.state.value)
  })
})
