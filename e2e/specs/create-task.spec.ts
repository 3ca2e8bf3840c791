// The task creation dialog against the local reference cloud and the real backend.
import { execFileSync } from 'node:child_process'
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Locator, Page } from '@playwright/test'
import { expect, startStack, test, type Stack } from '../support/fixtures'

function makeFilm(name: string, seconds = 4): string {
  const file = path.join(mkdtempSync(path.join(tmpdir(), 'mireval-create-')), `${name}.mp4`)
  execFileSync('ffmpeg', ['-v', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file])
  return file
}

const cardOf = (page: Page, name: string): Locator =>
  page.locator('[data-testid^="material-card-"]').filter({ has: page.getByTestId('material-title').filter({ hasText: name }) })

async function parsedMaterial(stack: Stack, name: string, seconds = 4): Promise<number> {
  const film = makeFilm(name, seconds)
  const made = await stack.dev('/dev/narrate', {
    path: film, remarks: name, clip: false, target: 2, // target 2 keeps the start-up prompt of unclipped tasks away
    segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
  })
  expect(made.status).toBe(2)
  return made.data.videoid
}

for (const theme of ['dark', 'light'] as const) {
  test(`the dialog opens from a material with every section (${theme})`, async () => {
    const stack = await startStack({ theme, height: 1000 })
    await parsedMaterial(stack, '短片', 45)
    const { page } = stack
    await page.reload()
    await cardOf(page, '短片').getByTestId('material-clip').click()
    const dialog = page.getByTestId('clip-dialog')
    await expect(dialog.getByText('剪辑设置')).toBeVisible()
    await stack.shot(`create-dialog-${theme}`)
  })
}
