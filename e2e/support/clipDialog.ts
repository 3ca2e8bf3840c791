// The creation dialog opened the way a user opens it: "剪辑" on a material's card; the films it works on
// imported the way a user imports them.
import type { Locator, Page } from '@playwright/test'
import { expect } from './fixtures'

export function materialCard(page: Page, name: string): Locator {
  return page.locator('[data-testid^="material-card-"]')
    .filter({ has: page.getByTestId('material-title').filter({ hasText: name }) })
}

/** Reloads the page first (so materials the test made through the cloud are listed) unless told not to. */
export async function openClipDialog(page: Page, name: string, { reload = true } = {}): Promise<Locator> {
  if (reload) await page.reload()
  await materialCard(page, name).getByTestId('material-clip').click()
  const dialog = page.getByTestId('clip-dialog')
  // The last section is drawn once the dialog has loaded its material.
  await expect(dialog.getByText('媒体设置')).toBeVisible()
  return dialog
}

/** Imports the files the open-file dialog answers through the materials tab, parsed at once; waits until `name` is parsed. */
export async function importParsed(page: Page, name: string): Promise<void> {
  await page.getByTestId('material-add').click()
  const importDialog = page.getByTestId('import-dialog')
  const autoParse = importDialog.getByTestId('import-autoparse')
  if ((await autoParse.getAttribute('aria-checked')) !== 'true') await autoParse.click()
  await importDialog.getByTestId('import-pick').click()
  await importDialog.getByTestId('import-submit').click()
  await expect(materialCard(page, name).getByTestId('material-tag')).toHaveText('已解析', { timeout: 180_000 })
}

/** Answers the dialog's question about a film whose own subtitles stay unblurred: go on. */
export async function keepSubtitlesUnblurred(page: Page): Promise<void> {
  await page.getByRole('dialog').filter({ hasText: '是否不打开原字幕模糊' }).getByRole('button', { name: '确认' }).click()
}
