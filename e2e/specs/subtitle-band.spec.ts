// The band of a film's own burnt-in subtitles found by itself, against the cloud and the
// real backend: the creation dialog fills the blur band as soon as blur is switched on, the blur picker
// draws the found band over the key frame and hands it back unchanged; a film without text gets none.
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Locator, Page } from '@playwright/test'
import { openClipDialog } from '../support/clipDialog'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { settledBox } from '../support/layout'
import { burntInText, makeSubtitledFilm, subtitledFilmSize } from '../support/media'

// Detection samples the whole film: seconds, not minutes.
const detectionTimeout = 60_000
const H = subtitledFilmSize.height
// The rows the sentences' ink covers, their border included (measured: 299 to 326 of 360).
const text = { top: burntInText.y - 1, bottom: burntInText.y + burntInText.fontSize + 1 }
// A band may leave the faintest edge row out, and may add a margin of its own.
const slack = { inside: 2, outside: 24 }

const scratch = () => mkdtempSync(path.join(tmpdir(), 'mireval-band-'))

/** A film the cloud has already parsed, so that its card offers "剪辑" at once. */
async function parsedMaterial(stack: Stack, name: string, subtitles: boolean) {
  const made = await stack.dev('/dev/narrate', {
    path: makeSubtitledFilm({ name, subtitles, folder: scratch() }), remarks: name, clip: false, target: 2,
    segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
  })
  expect(made.status).toBe(2)
}

async function bandOf(dialog: Locator): Promise<{ top: number; height: number }> {
  const [top, height] = (await dialog.getByTestId('blur-band').textContent())!.match(/\d+/g)!.map(Number)
  return { top, height }
}

/** Opens the blur picker and waits until it shows a decoded key frame and has stopped zooming in. */
async function openPicker(page: Page, dialog: Locator) {
  await dialog.getByRole('button', { name: '调整参数' }).click()
  const picker = page.getByTestId('blur-picker')
  await expect(picker.getByTestId('key-frame-thumb').first()).toBeVisible({ timeout: 60_000 })
  const frame = picker.getByTestId('key-frame')
  await expect.poll(() => frame.evaluate((img: HTMLImageElement) => img.naturalHeight)).toBe(H)
  return { picker, frame: await settledBox(frame) }
}

/** The drawn selection in rows of the source, measured on screen. */
async function selectionRows(picker: Locator, frame: { y: number; height: number }) {
  const box = await settledBox(picker.getByTestId('blur-selection'))
  const toRow = (y: number) => ((y - frame.y) * H) / frame.height
  return { top: toRow(box.y), bottom: toRow(box.y + box.height), width: box.width }
}

for (const theme of ['dark', 'light'] as const) {
  test(`a film with burnt-in subtitles gets its blur band by itself (${theme})`, async () => {
    test.setTimeout(180_000)
    const stack = await startStack({ theme, height: 1000 })
    const { page } = stack
    await parsedMaterial(stack, '字幕影片', true)
    const dialog = await openClipDialog(page, '字幕影片')

    // Blur on with no band: the dialog looks by itself and fills a band over the sentences' rows.
    await dialog.getByTestId('blur-switch').click()
    const note = dialog.getByTestId('band-detection')
    await expect(note).toHaveText('已自动识别', { timeout: detectionTimeout })
    const found = await bandOf(dialog)
    expect(found.top).toBeLessThanOrEqual(text.top + slack.inside)
    expect(found.top).toBeGreaterThanOrEqual(text.top - slack.outside)
    expect(found.top + found.height).toBeGreaterThanOrEqual(text.bottom - slack.inside)
    expect(found.top + found.height).toBeLessThanOrEqual(text.bottom + slack.outside)
    await dialog.getByTestId('section-media').scrollIntoViewIfNeeded()
    await stack.shot(`subtitle-band-dialog-${theme}`)

    // The picker starts from the band held; a band drawn by hand over the sky gives way to "自动识别".
    const { picker, frame } = await openPicker(page, dialog)
    const held = await selectionRows(picker, frame)
    expect(Math.abs(held.top - (found.top + 5))).toBeLessThanOrEqual(2)
    expect(held.width).toBeGreaterThan(frame.width - 4)
    await page.mouse.move(frame.x + 20, frame.y + frame.height * 0.1)
    await page.mouse.down()
    await page.mouse.move(frame.x + frame.width / 2, frame.y + frame.height * 0.3, { steps: 5 })
    await page.mouse.up()
    expect((await selectionRows(picker, frame)).bottom).toBeLessThan(text.top - 100)
    await picker.getByTestId('blur-detect').click()
    await expect.poll(async () => (await selectionRows(picker, frame)).top, { timeout: detectionTimeout })
      .toBeGreaterThan(text.top - slack.outside)
    await expect(picker.getByTestId('blur-detecting')).toHaveCount(0)
    // The selection is the band less the margins that are added back when it is handed on: it sits on the text.
    const drawn = await selectionRows(picker, frame)
    expect(Math.abs(drawn.top - (found.top + 5))).toBeLessThanOrEqual(2)
    expect((drawn.top + drawn.bottom) / 2).toBeGreaterThan(text.top)
    expect((drawn.top + drawn.bottom) / 2).toBeLessThan(text.bottom)
    expect(drawn.width).toBeGreaterThan(frame.width - 4)
    await stack.shot(`subtitle-band-picker-${theme}`)

    await picker.getByTestId('blur-confirm').click()
    await expect(picker).toBeHidden()
    const confirmed = await bandOf(dialog)
    expect(Math.abs(confirmed.top - found.top)).toBeLessThanOrEqual(1)
    expect(Math.abs(confirmed.height - found.height)).toBeLessThanOrEqual(1)
  })
}

test('a film without burnt-in text gets no band and says so', async () => {
  test.setTimeout(180_000)
  const stack = await startStack({ theme: 'light', height: 1000 })
  const { page } = stack
  await parsedMaterial(stack, '无字影片', false)
  const dialog = await openClipDialog(page, '无字影片')

  await dialog.getByTestId('blur-switch').click()
  await expect(dialog.getByTestId('band-detection')).toHaveText('未检测到字幕,请手动选择', { timeout: detectionTimeout })
  await expect(dialog.getByTestId('blur-band')).toHaveText('顶边: 0px | 高度: 0px')
  await dialog.getByTestId('section-media').scrollIntoViewIfNeeded()
  await stack.shot('subtitle-band-none-dialog-light')

  const { picker } = await openPicker(page, dialog)
  await picker.getByTestId('blur-detect').click()
  await expect(page.getByText('未检测到字幕', { exact: true })).toBeVisible({ timeout: detectionTimeout })
  await expect(picker.getByTestId('blur-selection')).toHaveCount(0)
  await stack.shot('subtitle-band-none-picker-light')
})
