// The creation dialog opened the way a user opens it: "剪辑" on a material's card.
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
