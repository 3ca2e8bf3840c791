import { beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({ userInfo: vi.fn(), post: vi.fn(), reload: vi.fn() }))
vi.mock('@/bridge', () => ({
  Core: { GetUserInfo: bridge.userInfo },
  HttpApi: { POST: bridge.post },
  win: { reload: bridge.reload },
}))
const toast = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn(), info: vi.fn() }))
vi.mock('@/utils/feedback', () => ({
  toast: (kind: 'error' | 'success' | 'info', text: string) => toast[kind](text),
  toastError: toast.error,
  toastSuccess: toast.success,
  toastInfo: toast.info,
}))

import { useAccount } from './useAccount'

describe('useAccount', () => {
  const openLogin = vi.fn()
  beforeEach(() => vi.resetAllMocks())

  it('should show the account the backend holds and merge pushed changes of it', async () => {
    bridge.userInfo.mockResolvedValueOnce({ status: 2, msg: '', data: { id: 5, acc: '13800138000', notice: '' } })
    const a = useAccount(openLogin)
    await a.load()
    expect(a.account.acc).toBe('13800138000')
    a.applyChange({ id: 5, notice: '公告' })
    a.applyChange({ id: 6, notice: '别人的公告' })
    expect(a.account.notice).toBe('公告')
    expect(openLogin).not.toHaveBeenCalled()
  })

  it('should ask for a login when nobody is logged in', async () => {
    bridge.userInfo.mockResolvedValueOnce({ status: 1, msg: '' })
    const a = useAccount(openLogin)
    await a.load()
    expect(toast.info).toHaveBeenCalledWith('请先登录')
    expect(openLogin).toHaveBeenCalledTimes(1)
  })

  const logouts: [string, () => Promise<unknown>, string | null][] = [
    ['success', () => Promise.resolve({ status: 2, msg: '' }), null],
    ['a refusal with text', () => Promise.resolve({ status: 1, msg: '网络错误' }), '网络错误'],
    ['a refusal without text', () => Promise.resolve({ status: 1, msg: '' }), '退出登录失败，请重试'],
    ['a transport failure', () => Promise.reject(new Error('bridge down')), 'bridge down'],
  ]
  it.each(logouts)('should log out: %s', async (_, answer, error) => {
    bridge.userInfo.mockResolvedValueOnce({ status: 2, msg: '', data: { id: 5, acc: '13800138000' } })
    const a = useAccount(openLogin)
    await a.load()
    bridge.post.mockImplementationOnce(answer)
    await a.logout()
    expect(bridge.post).toHaveBeenCalledWith('/aigc/user/logout', { from: 'soft' })
    if (error) {
      expect(toast.error).toHaveBeenCalledWith(error)
      expect(a.account.acc).toBe('13800138000')
      expect(bridge.reload).not.toHaveBeenCalled()
    } else {
      expect(toast.success).toHaveBeenCalledWith('退出登录成功')
      expect(a.account.acc).toBeUndefined()
      expect(bridge.reload).toHaveBeenCalledTimes(1)
    }
  })
})
