import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ClonePanel from './ClonePanel.vue'

const clones = [
  { id: 3, name: '老王', local_path: '/t/w.wav', clone_file_name: 'http://c/voice/clone/3.mp3', created_at: '' },
]

vi.mock('@/bridge', () => ({
  Core: {
    CloneVoice: vi.fn(),
    GetSavedVoices: vi.fn(async () => []),
    DeleteSavedVoice: vi.fn(),
    OpenFileDialog: vi.fn(async () => ''),
    ExtractAudio: vi.fn(),
    MergeAudio: vi.fn(),
    DeleteFile: vi.fn(),
  },
  HttpApi: { POST: vi.fn(async () => ({ status: 200, msg: '', list: clones, total: 1 })) },
}))

const byTestId = (id: string) => document.body.querySelector<HTMLElement>(`[data-testid="${id}"]`)

describe('ClonePanel', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })

  async function mountPanel(props: Record<string, unknown>) {
    const wrapper = mount(ClonePanel, { props, attachTo: document.body })
    await flushPromises()
    return wrapper
  }

  it('should clear the chosen voice when the configuration dialog is cancelled, and tell the creation dialog', async () => {
    const wrapper = await mountPanel({ clone_name: 'http://c/voice/clone/1.mp3', name: '我的声音' })
    expect(byTestId('clone-chosen-name')?.textContent?.trim()).toBe('我的声音')
    byTestId('clone-reconfigure')!.click()
    await flushPromises()
    byTestId('clone-cancel')!.click()
    await flushPromises()
    expect(wrapper.emitted('choose')).toEqual([[{ clone_name: '', name: '' }]])
    expect(byTestId('clone-chosen-name')).toBeNull()
    expect(byTestId('clone-preview')?.textContent).toContain('请先配置克隆语音')
    wrapper.unmount()
  })

  it('should hand on a card chosen from the cloned list with "确定"', async () => {
    const wrapper = await mountPanel({})
    byTestId('clone-preview')!.click()
    await flushPromises()
    const confirm = byTestId('clone-confirm') as HTMLButtonElement
    expect(confirm.disabled).toBe(true)
    byTestId('cloned-voice')!.click()
    await flushPromises()
    confirm.click()
    await flushPromises()
    expect(wrapper.emitted('choose')).toEqual([
      [{ clone_name: clones[0].clone_file_name, name: '老王', id: 3, local_path: '/t/w.wav' }],
    ])
    wrapper.unmount()
  })
})
