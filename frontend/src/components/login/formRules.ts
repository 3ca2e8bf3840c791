// Validation rules of the login, registration and reset forms, in the UI library's rule format.
import type { FormItemRule, FormRules } from 'naive-ui'
import { isLongEnoughPassword, isPhoneNumber } from '@/utils/accountRules'

const typing: FormItemRule['trigger'] = ['blur', 'input', 'change']

const required = (message: string): FormItemRule => ({ required: true, message, trigger: typing })

const check = (message: string, ok: (value: unknown) => boolean, trigger = typing): FormItemRule => ({
  trigger,
  validator: (_rule, value) => (ok(value) ? true : new Error(message)),
})

const phoneRules = [required('请输入手机号'), check('请输入正确的手机号', (v) => !v || isPhoneNumber(v))]

const newPasswordRules = (requiredText: string) => [
  required(requiredText),
  check('密码长度不能小于6位', (v) => !v || isLongEnoughPassword(v)),
]

const confirmRules = (requiredText: string, original: () => string) => [
  required(requiredText),
  check('两次输入的密码不一致', (v) => !v || v === original()),
]

export const loginRules: FormRules = {
  acc: phoneRules,
  pass: [required('请输入密码')],
}

export function registerRules(form: { pass: string }): FormRules {
  return {
    acc: phoneRules,
    code: [required('请输入验证码')],
    pass: newPasswordRules('请设置密码'),
    confirmPass: confirmRules('请再次输入密码', () => form.pass),
    agreeProtocol: [check('请阅读并同意用户协议和隐私说明', (v) => v === true, ['blur', 'change'])],
  }
}

export function resetRules(form: { newPassword: string }): FormRules {
  return {
    acc: phoneRules,
    code: [required('请输入验证码')],
    newPassword: newPasswordRules('请设置新密码'),
    confirmNewPassword: confirmRules('请再次输入新密码', () => form.newPassword),
  }
}
