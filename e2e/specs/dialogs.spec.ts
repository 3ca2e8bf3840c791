// Every dialog a user reaches from the materials tab and the creation dialog, shown in the smallest
// window the settings allow, in both themes: each must fit, and each is kept as a picture to look at.
import type { Locator, Page } from '@playwright/test'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { makeFilm } from '../support/media'

const small = { width: 1024, height: 768 }

/** The dialog lies inside the window, and its picture is kept. */
async function fitsAndShot(stack: Stack, dialog: Locator, name: string) {
  await expect(dialog).toBeVisible()
  const box = (await dialog.boundingBox())!
  expect(box.y, `${name}: top edge`).toBeGreaterThanOrEqual(0)
  expect(box.y + box.height, `${name}: bottom edge`).toBeLessThanOrEqual(small.height + 1)
  expect(box.x + box.width, `${name}: right edge`).toBeLessThanOrEqual(small.width + 1)
  await stack.shot(name)
}

const closeTop = (page: Page) => page.keyboard.press('Escape')

for (const theme of ['dark', 'light'] as const) {
  test(`every dialog fits 1024×768 and is pictured (${theme})`, async () => {
    const stack = await startStack({ theme, ...small })
    const { page } = stack
    const made = await stack.dev('/dev/narrate', {
      path: makeFilm({ name: 'dialogs', seconds: 6 }), remarks: '对话框影片', clip: false, target: 2,
      segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
    })
    expect(made.status).toBe(2)
    await page.reload()

    await page.getByTestId('material-add').click()
    await fitsAndShot(stack, page.locator('.n-dialog').filter({ hasText: '新增视频' }), `dialog-import-${theme}`)
    await closeTop(page)
    await page.getByTestId('material-class-add').click()
    await fitsAndShot(stack, page.getByTestId('class-editor'), `dialog-class-editor-${theme}`)
    await closeTop(page)
    await page.getByTestId('material-class-manage').click()
    await fitsAndShot(stack, page.getByTestId('class-manager'), `dialog-class-manager-${theme}`)
    await closeTop(page)

    const card = page.locator('[data-testid^="material-card-"]').first()
    await card.getByTestId('material-videos').click()
    await fitsAndShot(stack, page.locator('.finished-list'), `dialog-finished-list-${theme}`)
    await closeTop(page)

    await card.getByTestId('material-clip').click()
    const clip = page.getByTestId('clip-dialog')
    await expect(clip.getByText('媒体设置')).toBeVisible()
    await fitsAndShot(stack, clip, `dialog-clip-${theme}`)

    await clip.getByRole('button', { name: '参考上集' }).click()
    await fitsAndShot(stack, page.getByTestId('reference-select'), `dialog-reference-select-${theme}`)
    await closeTop(page)
    await clip.getByTestId('voice-picker-open').click()
    await fitsAndShot(stack, page.locator('.n-modal').filter({ hasText: '音色' }).last(), `dialog-voice-browser-${theme}`)
    await closeTop(page)
    await clip.getByTestId('section-position').getByTestId('tile-customize').click()
    await fitsAndShot(stack, page.locator('.n-modal').filter({ hasText: '选择字幕位置' }), `dialog-position-picker-${theme}`)
    await closeTop(page)
  })
}
