import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defaultSubtitleSettings, defaultTaskForm, defaultVoiceSettings } from '@/types/taskForm'

// The backend's preset text, as AppConfig keeps it.
const backend = vi.hoisted(() => ({ text: '', failure: '', writes: [] as string[] }))
const toasts = vi.hoisted(() => ({ all: [] as string[] }))

vi.mock('@/bridge', () => ({
  AppConfig: {
    GetClipConfigs: async () => backend.text,
    SaveClipConfigs: async (text: string) => {
      backend.writes.push(text)
      if (backend.failure) return backend.failure
      backend.text = text
      return ''
    },
  },
}))
vi.mock('@/utils/feedback', () => ({
  toastError: (t: string) => toasts.all.push(`error ${t}`),
  toastSuccess: (t: string) => toasts.all.push(`success ${t}`),
  toastWarning: (t: string) => toasts.all.push(`warning ${t}`),
}))

import { usePresets } from './usePresets'

const state = () => ({ form: defaultTaskForm(), subtitle: defaultSubtitleSettings(), deploy: defaultVoiceSettings(), channels: [] })

describe('usePresets', () => {
  beforeEach(() => {
    backend.text = ''
    backend.failure = ''
    backend.writes = []
    toasts.all = []
  })

  it('should save in front, select the new preset and keep an older one of the same name', async () => {
    const p = usePresets()
    await p.reload()
    expect(await p.save('  日更 ', state())).toBe(true)
    expect(await p.save('日更', state())).toBe(true)
    expect(p.presets.value).toHaveLength(2)
    expect(p.selectedId.value).toBe(p.presets.value[0].id)
    expect(JSON.parse(backend.text).configs.map((c: any) => c.name)).toEqual(['日更', '日更'])

    const again = usePresets()
    await again.reload()
    expect(again.presets.value).toHaveLength(2)
    expect(toasts.all).toEqual(['success 配置保存成功', 'success 配置保存成功'])
  })

  it('should refuse an empty name without writing', async () => {
    const p = usePresets()
    expect(await p.save('   ', state())).toBe(false)
    expect(backend.writes).toEqual([])
    expect(toasts.all).toEqual(['warning 请输入配置名称'])
  })

  it('should report a refused write and keep the list as it was', async () => {
    const p = usePresets()
    backend.failure = '配置格式错误: x'
    expect(await p.save('新配置', state())).toBe(false)
    expect(p.presets.value).toEqual([])
    expect(p.selectedId.value).toBeNull()
    expect(toasts.all).toEqual(['error 保存配置失败: 配置格式错误: x'])
  })

  it('should delete a preset and clear the selection only when it was the selected one', async () => {
    const p = usePresets()
    await p.save('一', state())
    await p.save('二', state())
    const [second, first] = p.presets.value
    await p.remove(first.id)
    expect(p.selectedId.value).toBe(second.id)
    await p.remove(second.id)
    expect(p.selectedId.value).toBeNull()
    expect(JSON.parse(backend.text).configs).toEqual([])
    expect(toasts.all.slice(-2)).toEqual(['success 配置已删除', 'success 配置已删除'])
  })

  it('should start with none when the stored text is damaged', async () => {
    backend.text = '{"configs":[{"id":1'
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    const p = usePresets()
    await p.reload()
    expect(p.presets.value).toEqual([])
    expect(log.mock.calls[0][0]).toBe('加载已保存配置失败:')
    log.mockRestore()
  })
})
