// The settings page against the real backend: the size rule, saving, the restart notice for a new
// concurrency, and clearing the working folder.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import type { Page } from '@playwright/test'
import { expect, startStack, test } from '../support/fixtures'

async function openSettings(page: Page) {
  await page.locator('.app-menu .n-menu-item').nth(1).click()
  await expect(page.getByRole('heading', { name: '设置中心' })).toBeVisible()
}

const toast = (page: Page, text: string) => page.locator('.n-message').getByText(text)

for (const theme of ['dark', 'light'] as const) {
  test(`settings refuse a small window, save, announce a concurrency change and clear temp (${theme})`, async () => {
    const stack = await startStack({ theme, concurrency: 2, width: 1280, height: 800 })
    const { page } = stack
    await openSettings(page)
    const width = page.locator('.width-input input')
    const height = page.locator('.height-input input')
    await expect(width).toHaveValue('1280')
    await expect(page.locator('.concurrency-select')).toContainText('2')
    await stack.shot(`settings-${theme}`)

    const config = () => readFileSync(path.join(stack.workDir, 'zv', 'config.yaml'), 'utf8')
    const before = config()
    await width.fill('1023')
    await page.getByRole('button', { name: '保存' }).click()
    await expect(toast(page, '窗口大小不能小于1024×768')).toBeVisible()
    expect(config()).toBe(before)

    await width.fill('1024')
    await height.fill('768')
    await page.locator('.concurrency-select').click()
    await page.locator('.n-base-select-option').getByText('3', { exact: true }).click()
    await page.getByRole('button', { name: '保存' }).click()
    const notice = page.locator('.n-dialog')
    await expect(notice.getByText('并发数已修改，请重启软件以生效')).toBeVisible()
    await stack.shot(`settings-restart-notice-${theme}`)
    await notice.getByRole('button', { name: '确定' }).click()
    await expect.poll(config).toMatch(/concurrency: 3/)
    expect(config()).toMatch(/width: 1024/)
    expect(config()).toMatch(/height: 768/)
    expect(config()).toMatch(/theme: "?dark"?/)

    // Saved values are the new baseline: the same concurrency again is a plain success.
    await page.getByRole('button', { name: '保存' }).click()
    await expect(toast(page, '保存配置成功')).toBeVisible()

    const leftover = path.join(stack.workDir, 'temp', 'leftover.bin')
    mkdirSync(path.dirname(leftover), { recursive: true })
    writeFileSync(leftover, 'x')
    await page.getByRole('button', { name: '清理缓存目录' }).click()
    await expect(page.getByText('是否确认清理所有缓存？')).toBeVisible()
    await page.locator('.n-popconfirm').getByRole('button', { name: '确认' }).click()
    await expect(toast(page, '清除成功')).toBeVisible()
    expect(existsSync(leftover)).toBe(false)
  })
}
