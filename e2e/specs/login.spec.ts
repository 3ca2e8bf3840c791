// Logging in, registering and resetting a password against the cloud, through the real page.
import type { Page } from '@playwright/test'
import { expect, startStack, test, type Stack } from '../support/fixtures'

const smsRegister = 2
const smsReset = 3

function dialog(page: Page) {
  return page.getByTestId('login-dialog')
}

/** Solves the slide captcha with the hole position the cloud reveals to tests. */
async function solveCaptcha(stack: Stack) {
  const { page } = stack
  const puzzle = page.getByTestId('captcha-puzzle')
  await expect(puzzle).toHaveAttribute('data-captcha-key', /.+/)
  const key = await puzzle.getAttribute('data-captcha-key')
  const answer = await stack.dev('/dev/captcha', { captcha_key: key })
  expect(answer.status).toBe(2)
  // Hovering waits until the handle stands still: measured while the modal still zooms in, the drag
  // would start beside it.
  await page.getByTestId('captcha-handle').hover()
  const handle = await page.getByTestId('captcha-handle').boundingBox()
  if (!handle) throw new Error('captcha handle not shown')
  const y = handle.y + handle.height / 2
  await page.mouse.move(handle.x + 5, y)
  await page.mouse.down()
  await page.mouse.move(handle.x + 5 + answer.data.x, y, { steps: 8 })
  await page.mouse.up()
}

async function requestSmsCode(stack: Stack, phone: string, type: number): Promise<string> {
  await dialog(stack.page).getByTestId('sms-button').click()
  await expect(stack.page.getByText('短信验证')).toBeVisible()
  await solveCaptcha(stack)
  await expect(stack.page.getByText('验证码已发送，请注意查收')).toBeVisible()
  // Typing must wait until the captcha's modal has faded out: its focus trap would swallow the keys.
  await expect(stack.page.getByText('短信验证')).toBeHidden()
  const sent = await stack.dev('/dev/smscode', { phone, type })
  expect(sent.status).toBe(2)
  return String(sent.data.code)
}

async function fill(page: Page, testId: string, value: string) {
  await page.getByTestId(testId).locator('input').fill(value)
}

/** The refusal toast comes while the busy modal still fades out; its focus trap would swallow the next typing. */
async function expectLoginRefused(page: Page) {
  await expect(page.getByText('账号或密码错误')).toBeVisible()
  await expect(page.getByTestId('loading-modal')).toHaveCount(0)
}

for (const theme of ['dark', 'light'] as const) {
  test(`a refused login says why and the right password logs in (${theme})`, async () => {
    const stack = await startStack({ theme, loggedIn: false })
    const { page } = stack
    await expect(page.getByText('请先登录')).toBeVisible()
    await expect(dialog(page).getByText('登 录')).toBeVisible()
    await stack.shot(`login-dialog-${theme}`)

    await dialog(page).getByTestId('login-submit').click()
    await expect(dialog(page).locator('.n-form-item-feedback__line', { hasText: /^请输入手机号$/ }).first()).toBeVisible()
    await fill(page, 'login-acc', '12800000000')
    await expect(dialog(page).getByText('请输入正确的手机号')).toBeVisible()
    await stack.shot(`login-dialog-invalid-${theme}`)

    await fill(page, 'login-acc', stack.account)
    await fill(page, 'login-pass', 'not-the-password')
    await dialog(page).getByTestId('login-submit').click()
    await expectLoginRefused(page)
    await expect(dialog(page)).toBeVisible()

    await fill(page, 'login-pass', stack.password)
    await page.getByTestId('login-pass').locator('input').press('Enter')
    await expect(page.getByTestId('account-phone')).toHaveText(stack.account)
    await expect(dialog(page)).toBeHidden()
    await expect(page.getByRole('button', { name: '退出登录' })).toBeVisible()
  })
}

test('registering with an SMS code, then logging in with the new account', async () => {
  const stack = await startStack({ theme: 'dark', loggedIn: false })
  const { page } = stack
  const phone = '13912345678'
  await dialog(page).getByText('注册账号').click()
  await expect(dialog(page).getByText('注册账号')).toBeVisible()

  await dialog(page).getByTestId('sms-button').click()
  await expect(page.getByText('请输入正确的手机号')).toBeVisible()

  await fill(page, 'register-acc', phone)
  await dialog(page).getByTestId('sms-button').click()
  await expect(page.getByTestId('captcha-puzzle').locator('img').first()).toBeVisible()
  await stack.shot('captcha-dark')
  await solveCaptcha(stack)
  await expect(page.getByText('验证码已发送，请注意查收')).toBeVisible()
  const smsButton = dialog(page).getByTestId('sms-button')
  await expect(smsButton).toBeDisabled()
  await expect(smsButton).toHaveText(/^\d+秒后重试$/)
  const code = (await stack.dev('/dev/smscode', { phone, type: smsRegister })).data.code

  // The countdown belongs to the dialog: the reset mode cannot ask again either.
  await dialog(page).getByText('返回登录').click()
  await dialog(page).getByText('忘记密码').click()
  await expect(dialog(page).getByTestId('sms-button')).toBeDisabled()
  await dialog(page).getByText('返回登录').click()
  await dialog(page).getByText('注册账号').click()

  await fill(page, 'register-acc', phone)
  await fill(page, 'register-code', code)
  await fill(page, 'register-pass', '12345')
  await expect(dialog(page).getByText('密码长度不能小于6位')).toBeVisible()
  await fill(page, 'register-pass', 'new-pass-1')
  await fill(page, 'register-confirm', 'new-pass-2')
  await expect(dialog(page).getByText('两次输入的密码不一致')).toBeVisible()
  await fill(page, 'register-confirm', 'new-pass-1')
  await dialog(page).getByTestId('register-submit').click()
  await expect(dialog(page).getByText('请阅读并同意用户协议和隐私说明')).toBeVisible()
  await dialog(page).getByTestId('register-agree').click()
  await stack.shot('register-dialog-dark')
  await dialog(page).getByTestId('register-submit').click()
  await expect(page.getByText('注册成功，请登录')).toBeVisible()

  await expect(dialog(page).getByText('登 录')).toBeVisible()
  await expect(page.getByTestId('login-acc').locator('input')).toHaveValue(phone)
  await fill(page, 'login-pass', 'new-pass-1')
  await dialog(page).getByTestId('login-submit').click()
  await expect(page.getByTestId('account-phone')).toHaveText(phone)
})

test('a password reset with an SMS code replaces the old password', async () => {
  const stack = await startStack({ theme: 'light', loggedIn: false })
  const { page } = stack
  await dialog(page).getByText('忘记密码').click()
  await fill(page, 'reset-acc', stack.account)
  const code = await requestSmsCode(stack, stack.account, smsReset)
  await fill(page, 'reset-code', code)
  await fill(page, 'reset-pass', 'reset-pass-9')
  await fill(page, 'reset-confirm', 'reset-pass-9')
  await stack.shot('reset-dialog-light')
  await dialog(page).getByTestId('reset-submit').click()
  await expect(page.getByText('密码重置成功')).toBeVisible()

  await fill(page, 'login-acc', stack.account)
  await fill(page, 'login-pass', stack.password)
  await dialog(page).getByTestId('login-submit').click()
  await expectLoginRefused(page)
  await fill(page, 'login-pass', 'reset-pass-9')
  await dialog(page).getByTestId('login-submit').click()
  await expect(page.getByTestId('account-phone')).toHaveText(stack.account)
})

for (const theme of ['dark', 'light'] as const) {
  test(`the agreements open from the registration form (${theme})`, async () => {
    const stack = await startStack({ theme, loggedIn: false })
    const { page } = stack
    await dialog(page).getByText('注册账号').click()
    await dialog(page).getByText('《用户协议》').click()
    const viewer = page.getByTestId('protocol-modal')
    await expect(viewer.getByText('用户协议').first()).toBeVisible()
    await expect(viewer.locator('.protocol-body')).not.toBeEmpty()
    await expect(page.getByTestId('register-agree')).not.toHaveClass(/checked/)
    await stack.shot(`agreement-${theme}`)
    await viewer.getByRole('button', { name: '确定' }).click()
    await dialog(page).getByText('《隐私说明》').click()
    await expect(page.getByTestId('protocol-modal').getByText('隐私说明').first()).toBeVisible()
  })
}

test('logging out asks first, then shows the login dialog', async () => {
  const stack = await startStack({ theme: 'dark' })
  const { page } = stack
  await expect(page.getByTestId('account-phone')).toHaveText(stack.account)
  await page.getByRole('button', { name: '退出登录' }).click()
  await expect(page.getByText('是否确认要退出登录？')).toBeVisible()
  await stack.shot('logout-confirm-dark')
  await page.getByRole('button', { name: '确定' }).click()
  await expect(page.getByText('请先登录')).toBeVisible()
  await expect(dialog(page)).toBeVisible()
  await expect(page.getByRole('button', { name: '立即登录' })).toBeVisible()
})

test('requesting a code for an unregistered phone in reset mode shows the refusal', async () => {
  const stack = await startStack({ theme: 'dark', loggedIn: false })
  const { page } = stack
  await dialog(page).getByText('忘记密码').click()
  await fill(page, 'reset-acc', '13700001111')
  await dialog(page).getByTestId('sms-button').click()
  await solveCaptcha(stack)
  await expect(page.getByText('该手机号未注册')).toBeVisible()
  await expect(dialog(page).getByTestId('sms-button')).toBeEnabled()
})
