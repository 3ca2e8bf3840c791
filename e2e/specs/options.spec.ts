// The voice and text-model panels of the creation dialog against the cloud: a voice
// demo synthesised by the cloud is played to its end, a voice is chosen, and the channels confirmed for
// a model come back when the dialog is opened again.
import type { Locator } from '@playwright/test'
import { openClipDialog } from '../support/clipDialog'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { makeFilm } from '../support/media'

/** A film the cloud has already parsed, so that its card offers "剪辑" at once. */
async function parsedMaterial(stack: Stack, name: string) {
  const made = await stack.dev('/dev/narrate', {
    path: makeFilm({ name }), remarks: name, clip: false, target: 2,
    segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
  })
  expect(made.status).toBe(2)
}

const checkedChannels = (popover: Locator) =>
  popover.locator('[data-testid^="channel-row-"]').filter({ has: popover.page().locator('.n-checkbox--checked') })

for (const theme of ['dark', 'light'] as const) {
  test(`a voice demo plays and a voice and channels are chosen (${theme})`, async () => {
    test.setTimeout(120_000)
    const stack = await startStack({ theme, height: 1000 })
    const { page } = stack
    await parsedMaterial(stack, '配音影片')
    await page.reload()
    let dialog = await openClipDialog(page, '配音影片', { reload: false })

    // The voice browser: the cloud's catalogue, the form's voice (111) not choosable again.
    const picker = dialog.getByTestId('voice-picker')
    await expect(picker.getByTestId('voice-picker-name')).toHaveText('普通话女声')
    await picker.getByTestId('voice-picker-open').click()
    const browser = page.getByTestId('voice-browser')
    await expect(browser.getByText('音色选择')).toBeVisible()
    await expect(browser.locator('[data-testid^="voice-card-"]')).toHaveCount(6)
    await expect(browser.getByTestId('voice-card-111').getByTestId('voice-choose')).toBeDisabled()

    // The demo is real speech from the cloud: it plays, and its end turns the card back.
    const card = browser.getByTestId('voice-card-113')
    await card.getByTestId('voice-demo').click()
    await expect(card).toHaveClass(/playing/)
    await stack.shot(`options-voice-browser-${theme}`)
    await expect(card).not.toHaveClass(/playing/, { timeout: 30_000 })

    await browser.getByTestId('voice-card-112').getByTestId('voice-choose').click()
    await expect(browser).toBeHidden()
    await expect(picker.getByTestId('voice-picker-name')).toHaveText('普通话男声')

    // The channel popover of model 1: the usable channels start chosen, the disabled one cannot be.
    await dialog.getByTestId('channel-button').click()
    const popover = page.getByTestId('channel-popover')
    await expect(popover.getByText('选择通道', { exact: true })).toBeVisible()
    await expect(checkedChannels(popover)).toHaveCount(2)
    await expect(popover.getByTestId('channel-row-3')).toContainText('已禁用')
    await expect(popover.getByTestId('channel-count')).toHaveText('已选 2/3')
    await stack.shot(`options-channel-popover-${theme}`)
    await popover.getByTestId('channel-row-1').locator('.n-checkbox').click()
    await expect(popover.getByTestId('channel-count')).toHaveText('已选 1/3')
    await popover.getByTestId('channel-confirm').click()
    await expect(popover).toBeHidden()

    // Closed and opened again, the dialog starts from the form's defaults but the confirmed channels stay.
    await dialog.getByRole('button', { name: '取消' }).click()
    await expect(dialog).toBeHidden()
    dialog = await openClipDialog(page, '配音影片', { reload: false })
    await dialog.getByTestId('channel-button').click()
    await expect(checkedChannels(popover)).toHaveCount(1)
    await expect(checkedChannels(popover)).toHaveAttribute('data-testid', 'channel-row-2')
  })
}
