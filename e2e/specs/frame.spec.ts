// The frame against the cloud: title bar, account and notice, pages, update drawer, the
// backend's alerts and messages, and the offer to start unfinished clips.
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { expect, startStack, test } from '../support/fixtures'

for (const theme of ['dark', 'light'] as const) {
  test(`the frame shows the app, the account, the notice, the backend's alerts and switches pages (${theme})`, async () => {
    const stack = await startStack({ theme })
    const { page } = stack
    await expect(page.getByTestId('app-title')).toHaveText(/Mireval\s*2\.2\.2/)
    await expect(page.getByTestId('account-phone')).toHaveText(stack.account)
    await expect(page.getByTestId('notice-marquee')).not.toBeEmpty()
    await expect(page.locator(theme === 'dark' ? '.darkTheme' : '.lightTheme')).toBeVisible()
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme)
    await stack.shot(`frame-${theme}`)

    // Drag regions: the title bar and the side bar move the window, their buttons and menu do not.
    const region = (selector: string) =>
      page.evaluate((s) => getComputedStyle(document.querySelector(s)!).getPropertyValue('--app-region').trim(), selector)
    expect(await region('.header-row')).toBe('drag')
    expect(await region('.header-right')).toBe('no-drag')
    expect(await region('.app-sider')).toBe('drag')
    expect(await region('.app-menu')).toBe('no-drag')

    await page.getByRole('button', { name: '联系客服' }).hover()
    await expect(page.getByAltText('客服二维码')).toBeVisible()
    await expect(page.getByText('扫码添加客服微信')).toBeVisible()
    await stack.shot(`support-popover-${theme}`)

    await expect(page.getByTestId('confirm-dialog')).toHaveCount(0)

    const alert = await stack.dev('/dev/notice', { kind: 'alert', content: '今晚22点系统维护，请提前保存' })
    expect(alert.status).toBe(2)
    const dialog = page.locator('.n-dialog')
    await expect(dialog.getByText('今晚22点系统维护，请提前保存')).toBeVisible()
    await expect(dialog.getByText('提示')).toBeVisible()
    await stack.shot(`alert-dialog-${theme}`)
    await dialog.getByRole('button', { name: '确认' }).click()
    await expect(dialog).toHaveCount(0)

    await page.evaluate(([n, v]) => (window as any).__mireval.call('Probe', 'Emit', n, v), ['msgEvent', '您的视频已剪辑完成'])
    await expect(page.locator('.n-message').getByText('您的视频已剪辑完成')).toBeVisible()

    const marquee = await stack.dev('/dev/notice', { kind: 'marquee', content: '新功能上线：字幕样式全新升级' })
    expect(marquee.status).toBe(2)
    await expect(page.getByTestId('notice-marquee')).toHaveText('新功能上线：字幕样式全新升级')

    await page.getByRole('button', { name: '帮助中心' }).click()
    await expect(page.locator('.app-menu .n-menu-item-content--selected')).toHaveCount(1)
    await page.locator('.app-menu .n-menu-item').first().click()
    await expect(page.getByRole('heading', { name: '影视解说' })).toBeVisible()
  })
}

for (const theme of ['dark', 'light'] as const) {
  test(`a newer cloud version opens the update drawer (${theme})`, async () => {
    const stack = await startStack({ theme })
    const { page } = stack
    await expect(page.getByTestId('update-drawer')).toHaveCount(0)
    const published = await stack.dev('/dev/version', {
      version: '2.2.10',
      date: '2026-12-01 10:00:00',
      description: '1. 新增字幕样式\n2. 修复若干问题',
    })
    expect(published.status).toBe(2)
    await page.reload()
    const drawer = page.getByTestId('update-drawer')
    await expect(drawer).toBeVisible()
    await expect(drawer.getByText('有新版本可用')).toBeVisible()
    await expect(drawer.getByText('2.2.10')).toBeVisible()
    await expect(drawer.getByText('2.2.2')).toBeVisible()
    await expect(drawer.getByText('2. 修复若干问题')).toBeVisible()
    await stack.shot(`update-drawer-${theme}`)
  })
}

for (const theme of ['dark', 'light'] as const) {
  test(`unfinished clips are offered at start and started on confirm (${theme})`, async () => {
    const stack = await startStack({ theme })
    const video = path.join(stack.workDir, 'e2e-source.mp4')
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=160x120:rate=10:duration=3',
      '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3', '-shortest', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
      '-c:a', 'aac', video])
    const created = await stack.dev('/dev/narrate', {
      path: video,
      clip: false,
      segments: [{ start: 0, end: 2, narration: '这是一段测试解说', ost: 0 }],
    })
    expect(created.status).toBe(2)

    const { page } = stack
    const started: string[] = []
    page.on('console', (m) => started.push(m.text()))
    await page.reload()
    const prompt = page.getByTestId('confirm-dialog')
    await expect(prompt.getByText('发现未剪辑任务')).toBeVisible()
    await expect(prompt.getByText('您有 1 个任务未剪辑完成，是否立即开始？')).toBeVisible()
    await stack.shot(`pending-clips-${theme}`)
    await prompt.getByRole('button', { name: '确认' }).click()
    await expect(prompt).toHaveCount(0)
    await expect.poll(() => started.some((t) => t.includes('已启动1个剪辑任务'))).toBe(true)
  })
}
