// The subtitle, picture and music panels of the creation dialog against the cloud and
// the real backend: key frames made by ffmpeg, a dragged subtitle, a drawn blur band, a cloud style, a
// font fetched from the cloud into fonts/, and a music file; the submitted task carries them all.
import { execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Locator } from '@playwright/test'
import { openClipDialog } from '../support/clipDialog'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { settledBox } from '../support/layout'
import { makeFilm } from '../support/media'

const scratch = () => mkdtempSync(path.join(tmpdir(), 'mireval-panels-'))

function makeMusic(): string {
  const file = path.join(scratch(), '片尾 bgm.mp3')
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=3', '-c:a', 'libmp3lame', file])
  return file
}

/** A film the cloud has already parsed, so that the card offers "剪辑" at once. */
async function parsedMaterial(stack: Stack, name: string): Promise<number> {
  const made = await stack.dev('/dev/narrate', {
    path: makeFilm({ name, seconds: 6, folder: scratch() }), remarks: name, clip: false, target: 2,
    segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
  })
  expect(made.status).toBe(2)
  return made.data.videoid
}

/** Waits until the picker shows a decoded key frame and has finished opening; returns the frame's box on screen. */
async function shownFrame(picker: Locator) {
  await expect(picker.getByTestId('key-frame-thumb')).toHaveCount(3, { timeout: 60_000 })
  const frame = picker.getByTestId('key-frame')
  await expect.poll(() => frame.evaluate((img: HTMLImageElement) => img.naturalHeight)).toBe(240)
  return settledBox(frame)
}

for (const theme of ['dark', 'light'] as const) {
  test(`position, blur, style, font and music reach the submitted task (${theme})`, async () => {
    test.setTimeout(180_000)
    const music = makeMusic()
    const stack = await startStack({ theme, height: 1000, dialogFiles: [music] })
    const { page } = stack
    const videoid = await parsedMaterial(stack, '画面影片')
    const dialog = await openClipDialog(page, '画面影片')
    await dialog.getByText('手动调整分镜').click()

    // Position: "自定义" opens the picker at 65 %; the frames are made for this material.
    await dialog.getByTestId('section-position').getByTestId('tile-customize').click()
    const picker = page.getByTestId('position-picker')
    const frame = await shownFrame(picker)
    expect(existsSync(path.join(stack.workDir, 'temp', 'frame', String(videoid), 'frame_1.jpg'))).toBe(true)
    const sample = picker.getByTestId('position-sample')
    const before = (await sample.boundingBox())!
    expect(before.y - frame.y).toBeCloseTo(frame.height * 0.65, 0)
    await page.mouse.move(before.x + before.width / 2, before.y + before.height / 2)
    await page.mouse.down()
    await page.mouse.move(before.x + before.width / 2, before.y - 100, { steps: 5 })
    await page.mouse.up()
    const after = (await sample.boundingBox())!
    expect(before.y - after.y).toBeCloseTo(100, 0)
    const percent = Number(await picker.getByTestId('position-input').locator('input').inputValue())
    expect(percent).toBeCloseTo(((after.y - frame.y) / frame.height) * 100, 1)
    await stack.shot(`subtitle-position-${theme}`)
    await picker.getByTestId('position-save').click()
    await expect(dialog.getByTestId('position-y')).toHaveText(`Y轴: ${percent}%`)

    // Blur: a band drawn over the frame, in rows of the 240-row source.
    await dialog.getByTestId('blur-switch').click()
    await dialog.getByRole('button', { name: '调整参数' }).click()
    const blur = page.getByTestId('blur-picker')
    const blurFrame = await shownFrame(blur)
    const band = { from: blurFrame.y + blurFrame.height * 0.75, to: blurFrame.y + blurFrame.height * 0.9 }
    await page.mouse.move(blurFrame.x + 20, band.to)
    await page.mouse.down()
    await page.mouse.move(blurFrame.x + blurFrame.width - 20, band.from, { steps: 5 })
    await page.mouse.up()
    await expect(blur.getByTestId('blur-selection')).toBeVisible()
    await stack.shot(`subtitle-blur-${theme}`)
    await blur.getByTestId('blur-confirm').click()
    await expect(dialog.getByTestId('blur-band')).toHaveText(/^顶边: \d+px \| 高度: \d+px$/)
    const [blurtop, blurheight] = (await dialog.getByTestId('blur-band').textContent())!.match(/\d+/g)!.map(Number)
    expect(Math.abs(blurtop - (240 * 0.75 - 5))).toBeLessThanOrEqual(2)
    expect(Math.abs(blurheight - (240 * 0.15 + 12))).toBeLessThanOrEqual(2)

    // Style: the second cloud style.
    const styles = (await stack.cloud('/aigc/config/subtitle', { from: 'soft' })).list
    await dialog.getByTestId('style-panel').locator('.chooser').click()
    const styleBrowser = page.getByTestId('style-browser')
    await expect(styleBrowser.getByTestId('style-tile')).toHaveCount(styles.length)
    await stack.shot(`subtitle-styles-${theme}`)
    await styleBrowser.getByTestId('style-tile').nth(1).click()
    await expect(styleBrowser).toBeHidden()

    // Font: fetched from the cloud into fonts/ behind the busy modal.
    const font = (await stack.cloud('/aigc/config/fontlist', { page: 1, size: 20 })).list[0]
    await dialog.getByTestId('font-panel').locator('.chooser').click()
    const fontBrowser = page.getByTestId('font-browser')
    await expect(fontBrowser.getByTestId('font-tile').first().locator('img')).toHaveJSProperty('complete', true)
    await stack.shot(`subtitle-fonts-${theme}`)
    await fontBrowser.getByTestId('font-tile').first().click()
    await expect(dialog.getByTestId('font-name')).toHaveText(font.name)
    await expect.poll(() => existsSync(path.join(stack.workDir, 'fonts', font.filename)), { timeout: 30_000 }).toBe(true)
    await expect(page.getByTestId('loading-modal')).toBeHidden()

    // Music: the dialog answers the file; the slider's far left is silence.
    await dialog.getByRole('button', { name: '选择BGM' }).click()
    await expect(dialog.getByTestId('music-name')).toHaveText('片尾 bgm.mp3')
    // The dialog's body scrolls: the slider is brought into view and measured once it stands still.
    const slider = dialog.getByTestId('music-volume')
    await slider.scrollIntoViewIfNeeded()
    const rail = await settledBox(slider)
    await page.mouse.click(rail.x + 1, rail.y + rail.height / 2)
    await page.mouse.move(0, 0)
    await stack.shot(`subtitle-dialog-${theme}`)

    await dialog.getByTestId('clip-submit').click()
    await expect(page.getByText('成功提交 1 个视频')).toBeVisible()
    const tasks = (await stack.cloud('/aigc/narrate/tasklist', { page: 1, size: 10, videoid })).list
    const task = tasks.reduce((a: any, b: any) => (a.id > b.id ? a : b))
    const subtitle = JSON.parse(task.subtitle)
    expect(subtitle).toMatchObject({
      position: 'customize', positionY: percent, blur: 1, blurtop, blurheight,
      font: font.font, fontname: font.name,
      color: styles[1].color, stroke_color: styles[1].stroke_color, bg_color: styles[1].bg_color,
    })
    expect(task).toMatchObject({ bgm: music, bgmvolume: 0 })
  })
}
