// The cloud's account endpoints the login and account dialogs call directly (logging in itself is the
// backend's Core.Login, which keeps the token).
import MD5 from 'crypto-js/md5'
import { post } from './client'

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

export const getCaptcha = () => post<CaptchaData>('/user/getcaptcha', { from: 'soft' })

export const checkCaptcha = (captchaKey: string, x: number, y: number) =>
  post<string>('/user/checkcaptcha', { captcha_key: captchaKey, X: x, Y: y })

export const getSmsCode = (phone: string, type: SmsPurposeValue, key: string, token: string) =>
  post('/user/getsmscode', { phone, type, key, token })

export const registerAccount = (form: { acc: string; pass: string; code: string; recommend: string }) =>
  post('/user/register', { acc: form.acc, pass: passwordDigest(form.pass), code: form.code, recommend: form.recommend })

export const resetPassword = (form: { acc: string; code: string; newPassword: string }) =>
  post('/user/resetpassword', { acc: form.acc, code: form.code, pass: passwordDigest(form.newPassword) })

export const getAgreement = (type: number) => post<{ content?: string }>('/protocol/bytype', { type })

export const logout = () => post('/aigc/user/logout', { from: 'soft' })
