import { reactive, ref } from 'vue'
import { Core, win } from '@/bridge'
import { isOk } from '@/api/client'
import { registerAccount, resetPassword } from '@/api/user'
import { toastError, toastSuccess } from '@/utils/feedback'

export type LoginMode = 'login' | 'register' | 'reset'

export const loginTitles: Record<LoginMode, string> = { login: '登 录', register: '注册账号', reset: '忘记密码' }

const emptyLogin = () => ({ acc: '', pass: '' })
const emptyRegister = () => ({ acc: '', code: '', pass: '', confirmPass: '', recommend: '', agreeProtocol: false })
const emptyReset = () => ({ acc: '', code: '', newPassword: '', confirmNewPassword: '' })

/** Validation of a form: resolves false (after logging) when a rule fails, and rejects on a fault. */
export type Validate = () => Promise<boolean>

export interface LoginHooks {
  close: () => void
  setBusy: (busy: boolean) => void
  /** After a successful login, before the page reloads. */
  loggedIn?: () => void
}

/** The three modes of the login dialog and what their buttons do. */
export function useLoginForms({ close, setBusy, loggedIn }: LoginHooks) {
  const mode = ref<LoginMode>('login')
  const loginForm = reactive(emptyLogin())
  const registerForm = reactive(emptyRegister())
  const resetForm = reactive(emptyReset())

  const toLogin = () => (mode.value = 'login')
  const toRegister = () => {
    Object.assign(registerForm, emptyRegister())
    mode.value = 'register'
  }
  const toReset = () => {
    Object.assign(resetForm, emptyReset())
    mode.value = 'reset'
  }
  const open = () => {
    Object.assign(loginForm, emptyLogin())
    mode.value = 'login'
  }

  async function submitLogin(validate: Validate) {
    try {
      if (!(await validate())) return
    } catch {
      toastError('登录验证失败')
      return
    }
    setBusy(true)
    try {
      if (!loginForm.acc || !loginForm.pass) {
        toastError('帐号或密码不能为空')
        return
      }
      const r = await Core.Login(loginForm.acc, loginForm.pass)
      if (r.status === 2) {
        toastSuccess('登录成功')
        loggedIn?.()
        close()
        win.reload()
      } else {
        toastError(r.msg || '登录失败')
      }
    } catch {
      toastError('登录请求出错')
    } finally {
      setBusy(false)
    }
  }

  async function submitRegister(validate: Validate) {
    try {
      if (!(await validate())) return
    } catch (e) {
      console.error('注册验证出错:', e)
      toastError('注册验证失败')
      return
    }
    if (!registerForm.code) return toastError('请输入验证码')
    if (!registerForm.agreeProtocol) return toastError('请阅读并同意用户协议和隐私说明')
    try {
      const r = await registerAccount(registerForm)
      if (isOk(r)) {
        toastSuccess(r.msg || '注册成功')
        // The new account is the one the user logs in with next.
        loginForm.acc = registerForm.acc
        toLogin()
      }
    } catch (e) {
      console.error('注册请求出错:', e)
      toastError('注册失败')
    }
  }

  async function submitReset(validate: Validate) {
    try {
      if (!(await validate())) return
    } catch (e) {
      console.error('找回密码验证出错:', e)
      toastError('找回密码验证失败')
      return
    }
    if (resetForm.newPassword !== resetForm.confirmNewPassword) return toastError('两次输入的密码不一致')
    try {
      const r = await resetPassword(resetForm)
      if (isOk(r)) {
        toastSuccess(r.msg || '密码重置成功')
        loginForm.acc = resetForm.acc
        toLogin()
      }
    } catch (e) {
      console.error('密码重置请求出错:', e)
      toastError('密码重置失败')
    }
  }

  return { mode, loginForm, registerForm, resetForm, open, toLogin, toRegister, toReset, submitLogin, submitRegister, submitReset }
}

/** Adapts the UI library's form validation: failed rules resolve false after logging, faults reject. */
export function formValidator(form: () => { validate: () => Promise<unknown> } | null | undefined, failLog: string): Validate {
  return async () => {
    const f = form()
    if (!f) throw new Error('form not mounted')
    try {
      await f.validate()
      return true
    } catch (errors) {
      if (!Array.isArray(errors)) throw errors
      console.log(failLog, errors)
      return false
    }
  }
}
