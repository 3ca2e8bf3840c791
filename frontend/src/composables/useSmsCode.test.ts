import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Resp } from '@/bridge'

// The cloud behind the real request layer, which shows refusals itself.
const getSmsCode = vi.fn<(...args: unknown[]) => Promise<Resp>>()
vi.mock('@/bridge', () => ({ HttpApi: { POST: (...args: unknown[]) => getSmsCode(...args) } }))
const toastError = vi.fn()
const toastSuccess = vi.fn()
vi.mock('@/utils/feedback', () => ({
  toast: (kind: string, t: string) => (kind === 'error' ? toastError(t) : toastSuccess(t)),
  toastError: (t: string) => toastError(t),
  toastSuccess: (t: string) => toastSuccess(t),
}))

const { useSmsCode } = await import('./useSmsCode')

describe('useSmsCode', () => {
  const phones: Record<number, string> = { 2: '13800138000', 3: '13900139000' }
  const openCaptcha = vi.fn(() => true)
  const make = () => useSmsCode({ phoneOf: (p) => phones[p], openCaptcha })

  beforeEach(() => {
    vi.useFakeTimers()
    vi.clearAllMocks()
    phones[2] = '13800138000'
  })
  afterEach(() => vi.useRealTimers())

  it('should send the code for the pressed purpose after the captcha and count down 60 seconds', async () => {
    const sms = make()
    sms.press(2)
    expect(openCaptcha).toHaveBeenCalledTimes(1)
    getSmsCode.mockResolvedValueOnce({ status: 2, msg: '验证码已发送' })
    await sms.captchaPassed('key-1', 'proof-1')
    expect(getSmsCode).toHaveBeenCalledWith('/user/getsmscode', { phone: '13800138000', type: 2, key: 'key-1', token: 'proof-1' })
    expect(toastSuccess).toHaveBeenCalledWith('验证码已发送，请注意查收')
    expect(sms.label.value).toBe('60秒后重试')
    vi.advanceTimersByTime(1000)
    expect(sms.label.value).toBe('59秒后重试')

    sms.press(3)
    expect(openCaptcha).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(59_000)
    expect(sms.label.value).toBe('获取验证码')
    expect(sms.waiting.value).toBe(false)
  })

  it('should show the code when the cloud hands it over instead of sending an SMS', async () => {
    const sms = make()
    sms.press(2)
    getSmsCode.mockResolvedValueOnce({ status: 2, msg: '验证码已发送', data: { code: '123456' } })
    await sms.captchaPassed('key-1', 'proof-1')
    expect(toastSuccess).toHaveBeenCalledWith('验证码已发送（本机云服务）：123456')
  })

  it('should refuse a wrong phone number before any captcha', () => {
    phones[2] = '12800138000'
    make().press(2)
    expect(openCaptcha).not.toHaveBeenCalled()
    expect(toastError).toHaveBeenCalledWith('请输入正确的手机号')
  })

  it('should say so when the captcha cannot be shown', () => {
    openCaptcha.mockReturnValueOnce(false)
    make().press(2)
    expect(toastError).toHaveBeenCalledWith('验证组件加载失败，请重试')
  })

  const answers: [string, Resp | Error, string | undefined, boolean][] = [
    ['status 66 reopens the captcha', { status: 66, msg: '请先完成安全验证' }, undefined, true],
    ['a refusal shows its text', { status: 1, msg: '该手机号已注册' }, '该手机号已注册', false],
    ['a refusal without text', { status: 1, msg: '' }, '发送验证码失败', false],
    ['a broken transport, said as it broke', new Error('boom'), 'boom', false],
  ]
  it.each(answers)('should handle: %s', async (_, answer, error, reopened) => {
    const sms = make()
    sms.press(3)
    if (answer instanceof Error) getSmsCode.mockRejectedValueOnce(answer)
    else getSmsCode.mockResolvedValueOnce(answer)
    await sms.captchaPassed('k', 't')
    expect(getSmsCode).toHaveBeenCalledWith('/user/getsmscode', { phone: '13900139000', type: 3, key: 'k', token: 't' })
    expect(openCaptcha).toHaveBeenCalledTimes(reopened ? 2 : 1)
    if (error) expect(toastError).toHaveBeenCalledWith(error)
    expect(sms.waiting.value).toBe(false)
  })

  it('should not ask the cloud without a key and a proof', async () => {
    const sms = make()
    sms.press(2)
    await sms.captchaPassed('k', '')
    expect(getSmsCode).not.toHaveBeenCalled()
    expect(toastError).toHaveBeenCalledWith('请先完成验证')
  })
})
