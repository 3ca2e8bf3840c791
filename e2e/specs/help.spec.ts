// The help page against the cloud: FAQ answers, the article list and the article viewer.
import type { Page } from '@playwright/test'
import { expect, startStack, test } from '../support/fixtures'

async function openHelp(page: Page) {
  await page.locator('.app-menu .n-menu-item').nth(2).click()
  await expect(page.getByRole('heading', { name: '帮助中心' })).toBeVisible()
}

for (const theme of ['dark', 'light'] as const) {
  test(`the help page answers a question and shows articles with their video (${theme})`, async () => {
    const stack = await startStack({ theme })
    const { page } = stack
    await openHelp(page)
    await expect(page.getByText('软件操作方法大全')).toBeVisible()
    await expect(page.locator('.faq-item')).toHaveCount(4)
    await expect(page.locator('.article-card')).toHaveCount(2)
    await expect.poll(() =>
      page.locator('.article-cover').first().evaluate((img: HTMLImageElement) => img.naturalWidth),
    ).toBeGreaterThan(0)
    await stack.shot(`help-${theme}`)

    await page.getByText('剪辑速度太慢怎么办？').click()
    await expect(page.getByText('在设置中心打开“GPU加速”', { exact: false })).toBeVisible()
    await page.getByText('剪辑速度太慢怎么办？').click()
    await expect(page.getByText('在设置中心打开“GPU加速”', { exact: false })).toBeHidden()

    // An article without a video shows only its content.
    await page.locator('.article-card').first().click()
    const viewer = page.locator('.article-detail')
    await expect(viewer.getByText('三分钟上手：从导入视频到生成解说成片')).toBeVisible()
    await expect(viewer.getByRole('heading', { name: '第一步：导入视频' })).toBeVisible()
    await expect(viewer.locator('video')).toHaveCount(0)
    await stack.shot(`help-article-${theme}`)
    await viewer.locator('.n-base-close').click()
    await expect(viewer).toHaveCount(0)

    // An article with a video starts it on its own.
    await page.locator('.article-card').nth(1).click()
    const second = page.locator('.article-detail')
    await expect(second.getByText('分镜编辑进阶：手动调整解说文案与原声片段')).toBeVisible()
    await expect(second.getByText('提取高光')).toBeVisible()
    const video = second.locator('video')
    await expect(video).toBeVisible()
    await expect.poll(() => video.evaluate((v: HTMLVideoElement) => !v.paused && v.currentTime > 0), { timeout: 30_000 }).toBe(true)
    await stack.shot(`help-article-video-${theme}`)
  })
}
