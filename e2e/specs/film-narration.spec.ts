// A film with burnt-in dialogue imported through the page becomes a narration about that film: the
// cloud reads its lines off the picture, its offline writer builds the storyboard from them, the
// storyboard editor shows it, and the engine clips it to a video that plays in the clip list.
import type { Page } from '@playwright/test'
import { importParsed, keepSubtitlesUnblurred, openClipDialog } from '../support/clipDialog'
import { expect, startStack, test } from '../support/fixtures'
import { makeSubtitledFilm } from '../support/media'

test.use({ actionTimeout: 30_000 })

const card = (page: Page, id: number) => page.locator(`.clip-list .task-card[data-task-id="${id}"]`)

/** Every run of `size` characters in the lines, for telling whether a narration borrows their words. */
function wordsOf(lines: string[], size = 3): Set<string> {
  const words = new Set<string>()
  for (const line of lines) {
    const chars = [...line.replace(/[\s，。！？、,.!?]/g, '')]
    for (let i = 0; i + size <= chars.length; i++) words.add(chars.slice(i, i + size).join(''))
  }
  return words
}

test('a film with burnt-in dialogue is narrated from its own lines by the offline writer', async () => {
  test.setTimeout(480_000)
  const film = makeSubtitledFilm({ name: '夜行', seconds: 24 })
  const stack = await startStack({ theme: 'light', height: 1000, dialogFiles: [film] })
  const { page } = stack

  await importParsed(page, '夜行')

  const materials = await stack.cloud('/aigc/material/list', { page: 1, size: 10, type: 1, keyword: '', classid: null })
  const videoid = materials.list.find((m: any) => m.remarks === '夜行' || String(m.path).endsWith('夜行.mp4')).id
  const detail = await stack.cloud('/aigc/material/detail', { id: videoid })
  const read: string[] = detail.data.scripts.map((s: { text: string }) => s.text)
  expect(read.length).toBeGreaterThanOrEqual(8)

  // "手动调整分镜": the task stops with its storyboard written, for the editor.
  const dialog = await openClipDialog(page, '夜行', { reload: false })
  await dialog.getByText('手动调整分镜', { exact: true }).click()
  await dialog.getByTestId('clip-submit').click()
  await keepSubtitlesUnblurred(page)
  await expect(page.getByText('成功提交 1 个视频')).toBeVisible()
  await expect(dialog).toBeHidden()
  await page.keyboard.press('Escape')
  const tasks = (await stack.cloud('/aigc/narrate/tasklist', { page: 1, size: 10, keyword: '', status: null })).list
  expect(tasks).toHaveLength(1)
  const id: number = tasks[0].id

  await page.locator('.n-tabs-tab', { hasText: '剪辑列表' }).click()
  await expect(card(page, id)).toHaveAttribute('data-status', 'GENOK', { timeout: 120_000 })
  await card(page, id).locator('.task-body').getByRole('button', { name: '编辑分镜' }).click()
  const editor = page.locator('.segment-editor')
  const rows = editor.locator('.segment-row')
  await expect(rows.first()).toBeVisible()
  const narrations = (await rows.locator('.narration-input input').evaluateAll((els) =>
    els.map((e) => (e as HTMLInputElement).value))).filter((text) => text.trim() !== '')
  expect(narrations.length).toBeGreaterThan(0)
  for (const text of narrations) expect(text).not.toMatch(/这是第\d+段解说词/)
  const filmWords = wordsOf(read)
  const borrowed = narrations.filter((text) => [...wordsOf([text])].some((w) => filmWords.has(w)))
  expect(borrowed.length, `narration ${JSON.stringify(narrations)} against the film's lines ${JSON.stringify(read)}`)
    .toBeGreaterThan(0)
  await stack.shot('film-narration-storyboard-light')

  await editor.getByRole('button', { name: '合成语音并剪辑' }).click()
  await expect(editor).toHaveCount(0)
  await expect(card(page, id)).toHaveAttribute('data-status', 'SUCCESS', { timeout: 300_000 })
  const video = card(page, id).locator('video')
  await expect(video).toBeVisible()
  await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.readyState), { timeout: 30_000 }).toBeGreaterThan(0)
  expect(await video.evaluate((v: HTMLVideoElement) => v.duration)).toBeGreaterThan(3)
  await stack.shot('film-narration-finished-light')
})
