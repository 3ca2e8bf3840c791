import { beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({ login: vi.fn(), post: vi.fn(), reload: vi.fn() }))
vi.mock('@/bridge', () => ({
  Core: { Login: bridge.login },
  HttpApi: { POST: bridge.post },
  win: { reload: bridge.reload },
}))
const toast = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn() }))
vi.mock('@/utils/feedback', () => ({
  toast: (kind: 'error' | 'success', text: string) => toast[kind](text),
  toastError: toast.error,
  toastSuccess: toast.success,
}))

import { useLoginForms } from './useLoginForms'

const valid = async () => true
const invalid = async () => false

function make() {
  const hooks = { close: vi.fn(), setBusy: vi.fn(), loggedIn: vi.fn() }
  return { hooks, forms: useLoginForms(hooks) }
}

describe('useLoginForms', () => {
  beforeEach(() => vi.resetAllMocks())

  const logins: [string, (() => Promise<unknown>) | null, string | null, boolean][] = [
    ['a refusal shows its text', () => Promise.resolve({ status: 1, msg: '账号或密码错误' }), '账号或密码错误', false],
    ['an exception', () => Promise.reject(new Error('bridge down')), '登录请求出错', false],
    ['success reloads the page', () => Promise.resolve({ status: 2, msg: '' }), null, true],
  ]
  it.each(logins)('should log in: %s', async (_, answer, error, reloads) => {
    const { hooks, forms } = make()
    Object.assign(forms.loginForm, { acc: '13800138000', pass: 'secret' })
    bridge.login.mockImplementationOnce(answer!)
    await forms.submitLogin(valid)
    expect(bridge.login).toHaveBeenCalledWith('13800138000', 'secret')
    if (error) expect(toast.error).toHaveBeenCalledWith(error)
    expect(bridge.reload).toHaveBeenCalledTimes(reloads ? 1 : 0)
    expect(hooks.close).toHaveBeenCalledTimes(reloads ? 1 : 0)
    expect(hooks.setBusy.mock.calls).toEqual([[true], [false]])
  })

  it('should not call the backend when the form does not validate', async () => {
    const { forms } = make()
    await forms.submitLogin(invalid)
    await forms.submitRegister(invalid)
    await forms.submitReset(invalid)
    expect(bridge.login).not.toHaveBeenCalled()
    expect(bridge.post).not.toHaveBeenCalled()
  })

  it('should register with the password digest and return to login with the phone filled in', async () => {
    const { forms } = make()
    forms.toRegister()
    Object.assign(forms.registerForm, { acc: '13900139000', code: '123456', pass: '123456', confirmPass: '123456', recommend: 'R1' })
    await forms.submitRegister(valid)
    expect(toast.error).toHaveBeenCalledWith('请阅读并同意用户协议和隐私说明')
    forms.registerForm.agreeProtocol = true
    bridge.post.mockResolvedValueOnce({ status: 2, msg: '注册成功，请登录' })
    await forms.submitRegister(valid)
    expect(bridge.post).toHaveBeenCalledWith('/user/register', {
      acc: '13900139000',
      pass: 'e10adc3949ba59abbe56e057f20f883e',
      code: '123456',
      recommend: 'R1',
    })
    expect(toast.success).toHaveBeenCalledWith('注册成功，请登录')
    expect(forms.mode.value).toBe('login')
    expect(forms.loginForm.acc).toBe('13900139000')
  })

  it('should refuse differing new passwords and send the digest of the new one', async () => {
    const { forms } = make()
    forms.toReset()
    Object.assign(forms.resetForm, { acc: '13900139000', code: '1', newPassword: 'abcdef', confirmNewPassword: 'abcdeg' })
    await forms.submitReset(valid)
    expect(toast.error).toHaveBeenCalledWith('两次输入的密码不一致')
    forms.resetForm.confirmNewPassword = 'abcdef'
    bridge.post.mockResolvedValueOnce({ status: 1, msg: '' })
    await forms.submitReset(valid)
    expect(bridge.post).toHaveBeenCalledWith('/user/resetpassword', {
      acc: '13900139000',
      code: '1',
      pass: 'e80b5017098950fc58aad83c8c14978e',
    })
    expect(toast.error).toHaveBeenLastCalledWith('密码重置失败')
    expect(forms.mode.value).toBe('reset')
  })

  it('should start in login mode with an empty login form and keep it when coming back', () => {
    const { forms } = make()
    forms.loginForm.acc = '13800138000'
    forms.toReset()
    forms.toLogin()
    expect(forms.loginForm.acc).toBe('13800138000')
    forms.toReset()
    forms.open()
    expect(forms.mode.value).toBe('login')
    expect(forms.loginForm.acc).toBe('')
  })
})
