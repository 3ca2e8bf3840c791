import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { NSlider } from 'naive-ui'

const backend = vi.hoisted(() => ({
  POST: vi.fn(),
  DownloadAndInstallFont: vi.fn(),
  OpenFileDialog: vi.fn(),
  toasts: [] as unknown[][],
}))
vi.mock('@/bridge', () => ({
  HttpApi: { POST: backend.POST },
  Core: { DownloadAndInstallFont: backend.DownloadAndInstallFont, OpenFileDialog: backend.OpenFileDialog },
}))
vi.mock('@/utils/feedback', () => {
  const record = (kind: string) => (...args: unknown[]) => backend.toasts.push([kind, ...args])
  return {
    toast: (...args: unknown[]) => backend.toasts.push(args),
    toastError: record('error'),
    toastWarning: record('warning'),
  }
})

import FontPanel from './FontPanel.vue'
import MusicPanel from './MusicPanel.vue'
import StylePanel from './StylePanel.vue'

const q = (testid: string) => document.body.querySelector<HTMLElement>(`[data-testid="${testid}"]`)
const all = (testid: string) => [...document.body.querySelectorAll<HTMLElement>(`[data-testid="${testid}"]`)]
const busyModal = () => document.body.textContent!.includes('处理字体中')

let wrapper: VueWrapper
beforeEach(() => {
  backend.toasts = []
  for (const fn of [backend.POST, backend.DownloadAndInstallFont, backend.OpenFileDialog]) fn.mockReset()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const openChooser = (panel: string) => q(panel)!.querySelector<HTMLElement>('.chooser')!.click()

describe('StylePanel', () => {
  it('should show a failed load, and emit only chosen styles that have an id', async () => {
    wrapper = mount(StylePanel, { attachTo: document.body, props: { subtitle: { color: '#ffff00', stroke_color: '#000000' } } })
    backend.POST.mockResolvedValueOnce({ status: 1, msg: '服务繁忙' })
    openChooser('style-panel')
    await flushPromises()
    expect(backend.POST).toHaveBeenCalledWith('/aigc/config/subtitle', { from: 'soft' })
    expect(backend.toasts).toEqual([['error', '服务繁忙']])
    document.querySelector<HTMLElement>('[data-testid="style-browser"] .n-base-close')!.click()
    await flushPromises()

    backend.POST.mockResolvedValueOnce({ status: 2, list: [{ color: '#ffffff' }, { id: 4, color: '#ff0000', stroke_color: null }] })
    openChooser('style-panel')
    await flushPromises()
    const tiles = all('style-tile')
    expect(tiles).toHaveLength(2)
    tiles[0].click()
    expect(wrapper.emitted('choose')).toBeUndefined()
    openChooser('style-panel')
    await flushPromises()
    all('style-tile')[1].click()
    expect(wrapper.emitted('choose')).toEqual([[{ id: 4, color: '#ff0000', stroke_color: null }]])
  })

  it('should outline the preview with four diagonal shadows only when the style has an outline', async () => {
    wrapper = mount(StylePanel, { attachTo: document.body, props: { subtitle: { color: '#ffff00', stroke_color: '#000000' } } })
    const sample = q('subtitle-sample')!
    expect(sample.style.textShadow).toBe('-1px -1px 0 #000000, 1px -1px 0 #000000, -1px 1px 0 #000000, 1px 1px 0 #000000')
    expect(sample.style.color).toBe('rgb(255, 255, 0)')
    await wrapper.setProps({ subtitle: { bg_color: '#000000' } })
    expect(sample.style.textShadow).toBe('none')
    expect(sample.style.color).toBe('rgb(255, 255, 255)')
  })
})

describe('FontPanel', () => {
  const font = { id: 1, name: '思源黑体', font: 'Noto Sans CJK SC', filename: 'NotoSansCJK.ttc', downurl: 'http://127.0.0.1:9/fonts/NotoSansCJK.ttc', image: 'http://127.0.0.1:9/font-previews/1.png' }

  async function chooseFont(record: object) {
    wrapper = mount(FontPanel, { attachTo: document.body, props: { font: { fontname: '阿里巴巴普惠体' } } })
    backend.POST.mockResolvedValueOnce({ status: 2, list: [record] })
    openChooser('font-panel')
    await flushPromises()
    expect(backend.POST).toHaveBeenCalledWith('/aigc/config/fontlist', { page: 1, size: 20 })
    all('font-tile')[0].click()
    await flushPromises()
  }

  it('should apply the font at once and download it behind the busy modal', async () => {
    let finish!: () => void
    backend.DownloadAndInstallFont.mockImplementation(() => new Promise<void>((r) => (finish = r)))
    await chooseFont(font)
    expect(wrapper.emitted('choose')).toEqual([[{ name: '思源黑体', font: 'Noto Sans CJK SC' }]])
    expect(q('font-name')!.textContent).toBe('思源黑体')
    expect(backend.DownloadAndInstallFont).toHaveBeenCalledWith('NotoSansCJK.ttc', font.downurl, false)
    expect(busyModal()).toBe(true)
    finish()
    await flushPromises()
    expect(backend.toasts).toEqual([])
  })

  it('should keep the choice and say what to do when the installation fails', async () => {
    backend.DownloadAndInstallFont.mockRejectedValue(new Error('系统级安装字体失败，已打开手动安装向导: x'))
    await chooseFont(font)
    expect(wrapper.emitted('choose')).toHaveLength(1)
    expect(q('font-name')!.textContent).toBe('思源黑体')
    expect(backend.toasts).toEqual([
      ['info', '系统级安装失败，已打开手动安装向导，请按照系统提示完成安装', { duration: 5000, closable: true }],
    ])
  })

  it('should refuse a font without an id', async () => {
    await chooseFont({ ...font, id: undefined })
    expect(wrapper.emitted('choose')).toBeUndefined()
    expect(backend.DownloadAndInstallFont).not.toHaveBeenCalled()
    expect(backend.toasts).toEqual([['warning', '请选择正确的字体!']])
    expect(q('font-name')!.textContent).toBe('阿里巴巴普惠体')
  })
})

describe('MusicPanel', () => {
  const volumeTo = (v: number) => wrapper.findComponent(NSlider).vm.$emit('update:value', v)

  it('should emit the chosen file with the volume, then a volume of 0', async () => {
    wrapper = mount(MusicPanel, { props: { propvolume: 30, proppath: null } })
    backend.OpenFileDialog.mockResolvedValue('C:\\音乐\\片尾 bgm.mp3')
    await wrapper.get('button').trigger('click')
    await flushPromises()
    expect(backend.OpenFileDialog).toHaveBeenCalledWith({ Filters: [{ Pattern: '*.mp3;*.wav;*.flac;*.aac;*.ogg;*.aiff;*.wma;*.m4a;' }] })
    expect(wrapper.get('[data-testid="music-name"]').text()).toBe('片尾 bgm.mp3')
    volumeTo(0)
    expect(wrapper.emitted('updatebgm')).toEqual([['C:\\音乐\\片尾 bgm.mp3', 30], ['C:\\音乐\\片尾 bgm.mp3', 0]])
  })

  it('should play the file through the loopback server until it ends', async () => {
    const played: FakeAudio[] = []
    class FakeAudio extends EventTarget {
      constructor(readonly src: string) { super(); played.push(this) }
      play = async () => {}
      pause() {}
    }
    vi.stubGlobal('Audio', FakeAudio)
    wrapper = mount(MusicPanel, { props: { propvolume: 30, proppath: '/m/a b.mp3' } })
    const button = () => wrapper.get('[data-testid="music-play"]')
    await button().trigger('click')
    expect(played.map((a) => a.src)).toEqual(['http://127.0.0.1:31321/file?file=%2Fm%2Fa%20b.mp3'])
    expect(button().attributes('title')).toBe('暂停')
    played[0].dispatchEvent(new Event('ended'))
    await flushPromises()
    expect(button().attributes('title')).toBe('播放')
    vi.unstubAllGlobals()
  })

  it('should keep the path when the dialog is cancelled or fails, and follow its owner', async () => {
    wrapper = mount(MusicPanel, { props: { propvolume: 30, proppath: '/m/a.mp3' } })
    backend.OpenFileDialog.mockResolvedValueOnce('').mockRejectedValueOnce(new Error('对话框失败'))
    const change = () => wrapper.findAll('button').find((b) => b.text() === '修改')!.trigger('click')
    await change()
    await change()
    await flushPromises()
    expect(wrapper.emitted('updatebgm')).toBeUndefined()
    expect(backend.toasts).toEqual([['error', '对话框失败']])
    await wrapper.setProps({ proppath: '/m/b.wav', propvolume: 70 })
    expect(wrapper.get('[data-testid="music-name"]').text()).toBe('b.wav')
    expect(wrapper.findComponent(NSlider).props('value')).toBe(70)
  })
})
