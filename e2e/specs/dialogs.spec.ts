// Every dialog and toast a user reaches, shown in the smallest window the settings allow, in both themes:
// each must fit, its text must be readable (WCAG AA, 4.5:1, from the rendered colours),
// and each is kept as a picture to look at.
import type { Locator, Page } from '@playwright/test'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { lowContrastTexts } from '../support/contrast'
import { makeFilm } from '../support/media'

const small = { width: 1024, height: 768 }
type Theme = 'dark' | 'light'

/** The dialog lies inside the window, its text is readable, and its picture is kept. */
async function check(stack: Stack, theme: Theme, dialog: Locator, name: string) {
  await expect(dialog).toBeVisible()
  const box = (await dialog.boundingBox())!
  expect(box.y, `${name}: top edge`).toBeGreaterThanOrEqual(0)
  expect(box.y + box.height, `${name}: bottom edge`).toBeLessThanOrEqual(small.height + 1)
  expect(box.x + box.width, `${name}: right edge`).toBeLessThanOrEqual(small.width + 1)
  // The library fades dialogs in; the colours are measured once they are still.
  await stack.page.waitForTimeout(400)
  expect.soft(await lowContrastTexts(dialog), `${name} (${theme}): text below 4.5:1`).toEqual([])
  await stack.shot(`dialog-${name}-${theme}`)
}

const closeTop = (page: Page) => page.keyboard.press('Escape')
const emit = (page: Page, name: string, value: unknown) =>
  page.evaluate(([n, v]) => (window as any).__mireval.call('Probe', 'Emit', n, v), [name, value] as const)

for (const theme of ['dark', 'light'] as const) {
  test(`every dialog of the workspace fits 1024×768, reads well and is pictured (${theme})`, async () => {
    test.setTimeout(180_000)
    const stack = await startStack({ theme, ...small })
    const { page } = stack
    const made = await stack.dev('/dev/narrate', {
      path: makeFilm({ name: 'dialogs', seconds: 6 }), remarks: '对话框影片', clip: false, target: 2,
      segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
    })
    expect(made.status).toBe(2)
    await page.reload()
    // The frame itself: the title bar (its version text) and the materials tab's inputs and cards.
    await expect(page.getByTestId('app-title')).toContainText('2.2.2')
    await expect(page.getByTestId('material-card-' + made.data.videoid)).toBeVisible()
    // The cards show as the list arrives, while the loading note still fades out over them; the measure then
    // waits out their own return from dimmed to full strength.
    await expect(page.getByTestId('materials-tab').locator('.n-spin-body')).toHaveCount(0)
    for (const [name, part] of [['title-bar', page.locator('.app-header')], ['materials', page.getByTestId('materials-tab')]] as const)
      expect.soft(await lowContrastTexts(part), `${name} (${theme}): text below 4.5:1`).toEqual([])

    // What the backend says by itself: a toast and the notice dialog.
    await emit(page, 'msgEvent', '您的视频已剪辑完成')
    await check(stack, theme, page.locator('.n-message').filter({ hasText: '您的视频已剪辑完成' }), 'toast')
    await emit(page, 'alertEvent', '系统将于今晚维护')
    await check(stack, theme, page.locator('.n-dialog').filter({ hasText: '系统将于今晚维护' }), 'alert')
    await page.locator('.n-dialog').getByRole('button', { name: '确认' }).click()

    await page.getByTestId('material-add').click()
    await check(stack, theme, page.locator('.n-dialog').filter({ hasText: '新增视频' }), 'import')
    await closeTop(page)
    await page.getByTestId('material-class-add').click()
    await check(stack, theme, page.getByTestId('class-editor'), 'class-editor')
    await closeTop(page)
    await page.getByTestId('material-class-manage').click()
    await check(stack, theme, page.getByTestId('class-manager'), 'class-manager')
    await closeTop(page)

    const card = page.locator('[data-testid^="material-card-"]').first()
    await card.getByTestId('material-videos').click()
    await check(stack, theme, page.locator('.finished-list'), 'finished-list')
    await closeTop(page)

    await card.getByTestId('material-clip').click()
    const clip = page.getByTestId('clip-dialog')
    await expect(clip.getByText('媒体设置')).toBeVisible()
    await check(stack, theme, clip, 'clip')

    await clip.getByRole('button', { name: '参考上集' }).click()
    await check(stack, theme, page.getByTestId('reference-select'), 'reference-select')
    await closeTop(page)
    await clip.getByTestId('voice-picker-open').click()
    await check(stack, theme, page.locator('.n-modal').filter({ hasText: '音色' }).last(), 'voice-browser')
    await closeTop(page)
    // Its key frames are made first: until then the picker is loading, not empty. Every change of the page
    // is looked at for the empty text drawn under the spinner.
    await page.evaluate(() => {
      const w = window as any
      w.__emptyUnderSpinner = false
      w.__spinnerWatch = new MutationObserver(() => {
        const spinning = [...document.querySelectorAll('.n-spin-content--spinning')]
        if (spinning.some((e) => e.textContent?.includes('请选择图片'))) w.__emptyUnderSpinner = true
      })
      w.__spinnerWatch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true })
    })
    await clip.getByTestId('section-position').getByTestId('tile-customize').click()
    const positionPicker = page.locator('.n-modal').filter({ hasText: '选择字幕位置' })
    // What lies dimmed under that spinner is not what the user reads.
    await expect(positionPicker.locator('.n-spin-content--spinning')).toHaveCount(0, { timeout: 60_000 })
    await expect(positionPicker.getByTestId('key-frame')).toBeVisible()
    expect(await page.evaluate(() => (window as any).__spinnerWatch.disconnect() ?? (window as any).__emptyUnderSpinner)).toBe(false)
    await check(stack, theme, positionPicker, 'position-picker')
    await closeTop(page)
    await clip.getByTestId('style-panel').locator('.chooser').click()
    await check(stack, theme, page.getByTestId('style-browser'), 'style-browser')
    await closeTop(page)
    await clip.getByTestId('font-panel').locator('.chooser').click()
    await check(stack, theme, page.getByTestId('font-browser'), 'font-browser')
    await closeTop(page)
    await clip.getByTestId('blur-switch').click()
    await clip.getByRole('button', { name: '调整参数' }).click()
    const blur = page.getByTestId('blur-picker')
    await expect(blur.getByTestId('key-frame-thumb').first()).toBeVisible({ timeout: 60_000 })
    await check(stack, theme, blur, 'blur-picker')
    await closeTop(page)
    await clip.getByTestId('section-voice').locator('.n-tabs-tab', { hasText: '语音克隆' }).click()
    await clip.getByTestId('clone-panel').getByTestId('clone-configure').click()
    await check(stack, theme, page.getByTestId('clone-config'), 'clone-config')
    await closeTop(page)
    await closeTop(page)

    // The storyboard editor of the waiting task, with its highlight panel.
    await page.locator('.n-tabs-tab', { hasText: '剪辑列表' }).click()
    await page.locator('.clip-list .task-card').first().locator('.task-body').getByRole('button', { name: '编辑分镜' }).click()
    const editor = page.locator('.segment-editor')
    await expect(editor.locator('.segment-row')).toHaveCount(1)
    await check(stack, theme, editor, 'storyboard-editor')
    await editor.getByRole('button', { name: '提取高光' }).click()
    await check(stack, theme, page.locator('.highlight-panel'), 'highlight-panel')
  })

  test(`every dialog before the login fits 1024×768, reads well and is pictured (${theme})`, async () => {
    const stack = await startStack({ theme, ...small, loggedIn: false })
    const { page } = stack
    const login = page.getByTestId('login-dialog')
    await check(stack, theme, login, 'login')
    await login.getByText('注册账号').click()
    await check(stack, theme, login, 'register')
    await login.getByText('《用户协议》').click()
    const viewer = page.getByTestId('protocol-modal')
    await expect(viewer.locator('.protocol-body')).not.toBeEmpty()
    await check(stack, theme, viewer, 'agreement')
    await viewer.getByRole('button', { name: '确定' }).click()
    await login.getByText('返回登录').click()
    await login.getByText('忘记密码').click()
    await check(stack, theme, login, 'reset')
  })
}
