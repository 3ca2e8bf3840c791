import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { Config } from '@/api/settings'

const saved: Config[] = []
let stored: Config
let saveAnswer = ''
const setSize = vi.fn()
vi.mock('@/api/settings', () => ({
  loadConfig: vi.fn(async () => ({ ...stored })),
  saveConfig: vi.fn(async (c: Config) => {
    saved.push(c)
    return saveAnswer
  }),
  clearFolder: vi.fn(),
  installHevcDecoder: vi.fn(),
}))
vi.mock('@/bridge', () => ({ win: { setSize: (w: number, h: number) => setSize(w, h) } }))

const { bindFeedback } = await import('@/utils/feedback')
const { passingMessages } = await import('@/utils/feedbackForTests')
const { useSettingsForm, restartNoticeText } = await import('./useSettingsForm')

const said: string[] = []
const message = passingMessages((kind, text) => said.push(`${kind}:${text}`))
const dialog = { warning: (o: { title: string; content: string }) => said.push(`dialog:${o.title}:${o.content}`) }
bindFeedback({ message: message as never, dialog: dialog as never })

describe('useSettingsForm', () => {
  beforeEach(() => {
    stored = { width: 1280, height: 800, theme: '', modelname: 'gpt', gpuup: true, cv: 'x', openproxy: false, concurrency: 2 }
    saved.length = 0
    said.length = 0
    saveAnswer = ''
    setSize.mockClear()
  })

  it('should refuse a width of 1023 without writing or resizing', async () => {
    const s = useSettingsForm()
    await s.load()
    s.form.width = 1023
    await s.save()
    expect(said).toEqual(['error:窗口大小不能小于1024×768'])
    expect(saved).toHaveLength(0)
    expect(setSize).not.toHaveBeenCalled()
  })

  it('should save 1024 × 768 as dark, resize the window and say so', async () => {
    const s = useSettingsForm()
    await s.load()
    Object.assign(s.form, { width: 1024, height: 768 })
    await s.save()
    expect(saved).toEqual([{ ...stored, width: 1024, height: 768, theme: 'dark' }])
    expect(setSize).toHaveBeenCalledWith(1024, 768)
    expect(said).toEqual(['success:保存配置成功'])
  })

  it('should announce the restart once when the concurrency changes from 2 to 3', async () => {
    const s = useSettingsForm()
    await s.load()
    s.form.concurrency = 3
    await s.save()
    await s.save()
    expect(said).toEqual([`dialog:提示:${restartNoticeText}`, 'success:保存配置成功'])
  })

  it('should load a stored 8 as 1 and save it as 1', async () => {
    stored.concurrency = 8
    const s = useSettingsForm()
    await s.load()
    expect(s.form.concurrency).toBe(1)
    await s.save()
    expect(saved[0].concurrency).toBe(1)
  })

  it('should keep the window when the write fails', async () => {
    saveAnswer = '磁盘已满'
    const s = useSettingsForm()
    await s.load()
    await s.save()
    expect(said).toEqual(['error:保存配置失败：磁盘已满'])
    expect(setSize).not.toHaveBeenCalled()
  })
})
