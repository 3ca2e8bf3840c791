// The cloud's account endpoints the login and account dialogs call directly (logging in itself is the
// backend's Core.Login, which keeps the token).
import MD5 from 'crypto-js/md5'
import { orSaid, post } from './client'

/** Registration and reset send the password as the lowercase hex MD5 of its UTF-8 text. */
export function passwordDigest(password: string): string {
  return MD5(password).toString()
}

export interface CaptchaData {
  captcha_key: string
  image_base64: string
  tile_base64: string
  tile_x: number
  tile_y: number
  tile_width: number
  tile_height: number
  image_width?: number
  image_height?: number
}

export const SmsPurpose = { register: 2, resetPassword: 3 } as const
export type SmsPurposeValue = (typeof SmsPurpose)[keyof typeof SmsPurpose]

export const AgreementType = { user: 1, privacy: 2 } as const

export const getCaptcha = () =>
  post<CaptchaData>('/user/getcaptcha', { from: 'soft' }, { failure: orSaid('获取验证码失败') })

export const checkCaptcha = (captchaKey: string, x: number, y: number) =>
  post<string>('/user/checkcaptcha', { captcha_key: captchaKey, X: x, Y: y }, { failure: orSaid('验证失败') })

/** Status 66 asks for the slide captcha first; that is no failure. */
export const getSmsCode = (phone: string, type: SmsPurposeValue, key: string, token: string) =>
  post('/user/getsmscode', { phone, type, key, token }, { failure: orSaid('发送验证码失败') })

export const registerAccount = (form: { acc: string; pass: string; code: string; recommend: string }) =>
  post(
    '/user/register',
    { acc: form.acc, pass: passwordDigest(form.pass), code: form.code, recommend: form.recommend },
    { failure: orSaid('注册失败') },
  )

export const resetPassword = (form: { acc: string; code: string; newPassword: string }) =>
  post(
    '/user/resetpassword',
    { acc: form.acc, code: form.code, pass: passwordDigest(form.newPassword) },
    { failure: orSaid('密码重置失败') },
  )

export const getAgreement = (type: number) =>
  post<{ content?: string }>('/protocol/bytype', { type }, { failure: () => '获取协议内容失败', failureKind: 'warning' })

export const logout = () => post('/aigc/user/logout', { from: 'soft' }, { failure: orSaid('退出登录失败，请重试') })
