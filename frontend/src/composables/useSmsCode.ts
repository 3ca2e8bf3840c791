import { computed } from 'vue'
import { Status } from '@/api/client'
import { getSmsCode, type SmsPurposeValue } from '@/api/user'
import { isPhoneNumber } from '@/utils/accountRules'
import { toastError, toastSuccess } from '@/utils/feedback'
import { useCountdown } from './useCountdown'

export interface SmsCodeOptions {
  /** The phone number typed in the mode that asks for the code. */
  phoneOf: (purpose: SmsPurposeValue) => string
  /** Opens the slide captcha; false when it could not be shown. */
  openCaptcha: () => boolean
}

export const smsResendSeconds = 60

/**
 * The SMS code request behind a slide captcha. One countdown serves registration and reset alike, so
 * switching modes cannot be used to ask again before it runs out.
 */
export function useSmsCode({ phoneOf, openCaptcha }: SmsCodeOptions) {
  const countdown = useCountdown(smsResendSeconds)
  let purpose: SmsPurposeValue | undefined

  function askForCaptcha() {
    if (!openCaptcha()) toastError('验证组件加载失败，请重试')
  }

  function press(forPurpose: SmsPurposeValue) {
    if (countdown.running.value) return
    purpose = forPurpose
    if (!isPhoneNumber(phoneOf(forPurpose))) {
      toastError('请输入正确的手机号')
      return
    }
    askForCaptcha()
  }

  async function captchaPassed(key: string, token: string) {
    if (!key || !token) {
      toastError('请先完成验证')
      return
    }
    if (purpose === undefined) return
    const phone = phoneOf(purpose)
    if (!isPhoneNumber(phone)) {
      toastError('请输入正确的手机号')
      return
    }
    try {
      const r = await getSmsCode(phone, purpose, key, token)
      if (r.status === Status.ok) {
        // A cloud started beside the program has no SMS service and hands the code to the screen.
        const shown = (r.data as { code?: unknown } | undefined)?.code
        toastSuccess(typeof shown === 'string' ? `验证码已发送（本机云服务）：${shown}` : '验证码已发送，请注意查收')
        countdown.start()
      } else if (r.status === Status.needCaptcha) {
        askForCaptcha()
      }
    } catch {
      toastError('发送验证码失败')
    }
  }

  function captchaClosed() {
    console.log('验证窗口已关闭')
  }

  const label = computed(() => (countdown.running.value ? `${countdown.remaining.value}秒后重试` : '获取验证码'))

  return { label, waiting: countdown.running, press, captchaPassed, captchaClosed }
}
