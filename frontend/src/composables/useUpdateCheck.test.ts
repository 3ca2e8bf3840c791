import { beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({
  post: vi.fn(),
  runUpdate: vi.fn(),
  openURL: vi.fn(),
}))
vi.mock('@/bridge', () => ({
  HttpApi: { POST: bridge.post },
  Core: { RunUpdateProgram: bridge.runUpdate },
  win: { openURL: bridge.openURL },
}))
const toastError = vi.hoisted(() => vi.fn())
vi.mock('@/utils/feedback', () => ({ toastError }))

import { site } from '@/config/site'
import { useUpdateCheck } from './useUpdateCheck'

describe('useUpdateCheck', () => {
  beforeEach(() => vi.resetAllMocks())

  const answers: [string, unknown, boolean][] = [
    ['a newer version', { status: 2, msg: '', data: { version: '2.2.10', update_files: '' } }, true],
    ['the same version', { status: 2, msg: '', data: { version: '2.2.2' } }, false],
    ['an older version', { status: 2, msg: '', data: { version: '2.1.9' } }, false],
    ['a refusal', { status: 1, msg: '暂无版本信息' }, false],
    ['success without data', { status: 2, msg: '' }, false],
  ]
  it.each(answers)('should open the drawer only for a newer version: %s', async (_, answer, opens) => {
    bridge.post.mockResolvedValueOnce(answer)
    const u = useUpdateCheck()
    await u.check('2.2.2')
    expect(bridge.post).toHaveBeenCalledWith('/aigc/config/version', { from: 'soft' })
    expect(u.drawerOpen.value).toBe(opens)
    expect(u.latest.value !== null).toBe(opens)
  })

  const actions: [string, string | undefined, 'updater' | 'site'][] = [
    ['no version record', undefined, 'site'],
    ['an empty file list', '[]', 'site'],
    ['files to download', '[{"url":"https://dl.example/a.zip"}]', 'updater'],
  ]
  it.each(actions)('should update with %s through the %s', async (_, files, via) => {
    const u = useUpdateCheck()
    if (files !== undefined) {
      bridge.post.mockResolvedValueOnce({ status: 2, msg: '', data: { version: '9.0', update_files: files } })
      await u.check('2.2.2')
    }
    bridge.runUpdate.mockResolvedValueOnce(null)
    await u.runUpdate()
    expect(bridge.runUpdate).toHaveBeenCalledTimes(via === 'updater' ? 1 : 0)
    if (via === 'updater') expect(bridge.runUpdate).toHaveBeenCalledWith(files)
    expect(bridge.openURL).toHaveBeenCalledTimes(via === 'site' ? 1 : 0)
    if (via === 'site') expect(bridge.openURL).toHaveBeenCalledWith(site.homepage)
  })

  it('should show the updater failure as an error', async () => {
    const u = useUpdateCheck()
    bridge.post.mockResolvedValueOnce({ status: 2, msg: '', data: { version: '9.0', update_files: '["a"]' } })
    await u.check('2.2.2')
    bridge.runUpdate.mockRejectedValueOnce(new Error('更新程序不存在'))
    await u.runUpdate()
    expect(toastError).toHaveBeenCalledWith('更新程序不存在')
  })
})
