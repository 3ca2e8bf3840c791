// What a person meets in a first hour with the page: dialogs that fit the smallest window, a batch
// dialog that says what it will do, sliders that show their values, a live clipping count, one state at
// a time in the materials tab, and progress figures for long work.
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import type { Locator, Page } from '@playwright/test'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { makeFilm, threeSegments } from '../support/media'
import { textContrast } from '../support/contrast'

/** A material the cloud has parsed already; `clip` also orders its task clipped at once. */
async function parsedMaterial(stack: Stack, name: string, seconds: number, clip = false) {
  const made = await stack.dev('/dev/narrate', {
    path: makeFilm({ name, seconds }), remarks: name, clip, target: 2,
    segments: clip ? threeSegments : [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
  })
  expect(made.status, JSON.stringify(made)).toBe(2)
  return made.data
}

const cardOf = (page: Page, name: string): Locator =>
  page.locator('[data-testid^="material-card-"]').filter({ has: page.getByTestId('material-title').filter({ hasText: name }) })

async function openCreation(page: Page, name: string): Promise<Locator> {
  await page.reload()
  await cardOf(page, name).getByTestId('material-clip').click()
  const dialog = page.getByTestId('clip-dialog')
  await expect(dialog.getByText('媒体设置')).toBeVisible()
  return dialog
}

for (const theme of ['dark', 'light'] as const) {
  test(`the creation dialog fits a 1024×768 window with its footer in view (${theme})`, async () => {
    const stack = await startStack({ theme, width: 1024, height: 768 })
    await parsedMaterial(stack, '小窗口影片', 6)
    const dialog = await openCreation(stack.page, '小窗口影片')
    const submit = dialog.getByTestId('clip-submit')
    await expect(submit).toBeInViewport({ ratio: 1 })
    await expect(dialog.getByRole('button', { name: '取消' })).toBeInViewport({ ratio: 1 })
    const box = (await dialog.boundingBox())!
    expect(box.y).toBeGreaterThanOrEqual(0)
    expect(box.y + box.height).toBeLessThanOrEqual(768)
    // The body scrolls instead: its last section can be brought into view, the footer staying put.
    await dialog.getByTestId('section-media').scrollIntoViewIfNeeded()
    await expect(dialog.getByTestId('section-media')).toBeInViewport()
    await expect(submit).toBeInViewport({ ratio: 1 })
    await stack.shot(`first-hour-clip-dialog-1024-${theme}`)
  })
}

test('batch creation names its videos and holds the duration to the shortest film', async () => {
  const stack = await startStack({ theme: 'dark' })
  const { page } = stack
  await parsedMaterial(stack, '第一集', 12)
  await parsedMaterial(stack, '第二集', 12)
  await page.reload()
  await page.getByTestId('material-select-page').click()
  await page.getByTestId('material-batch-clip').click()
  const dialog = page.getByTestId('clip-dialog')
  const batch = dialog.getByTestId('clip-batch')
  await expect(batch).toContainText('为 2 个视频各创建一个任务')
  await expect(batch).toContainText('第一集')
  await expect(batch).toContainText('第二集')
  await expect(dialog.getByTestId('clip-duration').locator('input')).toHaveValue('12')
  await expect(dialog.getByTestId('duration-hint')).toHaveText('最短原片：0分12秒')
  await dialog.getByTestId('clip-duration').locator('input').fill('30')
  await dialog.getByTestId('clip-submit').click()
  await expect(page.getByText('目标时长不能超过最短的原素材时长')).toBeVisible()
  await stack.shot('first-hour-batch-dialog-dark')
})

test('every slider of the creation dialog shows its value and takes a typed one', async () => {
  const stack = await startStack({ theme: 'light' })
  await parsedMaterial(stack, '滑块影片', 6)
  const dialog = await openCreation(stack.page, '滑块影片')
  const valueOf = (section: string, index = 0) => dialog.getByTestId(section).getByTestId('slider-value').nth(index).locator('input')
  await expect(valueOf('section-voice', 0)).toHaveValue('1.1')
  await expect(valueOf('section-voice', 1)).toHaveValue('100')
  await expect(valueOf('section-position')).toHaveValue(/^\d+$/)
  await expect(valueOf('section-media')).toHaveValue('30')
  // Typing sets the value, held to the slider's range.
  await valueOf('section-voice', 0).fill('1.3')
  await valueOf('section-voice', 0).blur()
  await expect(valueOf('section-voice', 0)).toHaveValue('1.3')
  await valueOf('section-voice', 1).fill('900')
  await valueOf('section-voice', 1).blur()
  await expect(valueOf('section-voice', 1)).toHaveValue('200')
})

test('the clipping count follows the task events without a tab switch', async () => {
  test.setTimeout(300_000)
  const stack = await startStack({ theme: 'dark', concurrency: 1 })
  const { page } = stack
  await page.locator('.n-tabs-tab', { hasText: '剪辑列表' }).click()
  const count = page.getByTestId('queue-count')
  await expect(count).toHaveText('正在剪辑任务数：0')
  // Every text the count takes is recorded, however briefly it shows.
  await count.evaluate((el) => {
    const w = window as any
    w.__counts = [el.textContent]
    new MutationObserver(() => w.__counts.push(el.textContent)).observe(el, { childList: true, subtree: true, characterData: true })
  })
  // Two clips ordered at once on one lane: while the first runs, the second waits its turn.
  const tasks = [await parsedMaterial(stack, '先剪辑', 10, true), await parsedMaterial(stack, '后剪辑', 10, true)]
  // The search lists the new cards; it reloads the list only, never the count.
  await page.getByRole('button', { name: '搜索' }).click()
  for (const task of tasks) {
    await expect(page.locator(`.clip-list .task-card[data-task-id="${task.taskid}"]`))
      .toHaveAttribute('data-status', 'SUCCESS', { timeout: 120_000 })
  }
  await expect(count).toHaveText('正在剪辑任务数：0')
  const seen: string[] = await page.evaluate(() => (window as any).__counts)
  expect(seen.some((text) => text !== '正在剪辑任务数：0'), seen.join(' | ')).toBe(true)
})

test('a first start without a login shows one state at a time: then a prompt to log in', async () => {
  const stack = await startStack({ theme: 'dark', loggedIn: false })
  const { page } = stack
  const tab = page.getByTestId('materials-tab')
  await expect(tab.getByTestId('materials-login')).toBeVisible()
  await expect(tab.getByTestId('materials-empty')).toHaveCount(0)
  await expect(tab.getByText('加载中')).toBeHidden()
  await stack.shot('first-hour-materials-logged-out-dark')
})

test('a material being imported shows the stage and its percentage the backend reports', async () => {
  const stack = await startStack({ theme: 'light' })
  const { page } = stack
  const { videoid } = await parsedMaterial(stack, '导入中的影片', 4)
  await page.reload()
  const badge = cardOf(page, '导入中的影片').getByTestId('material-processing')
  const emit = (value: unknown) =>
    page.evaluate((v) => (window as any).__mireval.call('Probe', 'Emit', 'parseVideo', v), value)
  await emit({ id: videoid, status: 1, msg: '上传视频文件中' })
  await expect(badge).toHaveText('上传视频文件中')
  await emit({ id: videoid, status: 1, msg: '上传视频文件中', percent: 42 })
  await expect(badge).toHaveText('上传视频文件中 42%')
  await emit({ id: videoid, status: 1, msg: '上传音频文件中' })
  await expect(badge).toHaveText('上传音频文件中')
  await emit({ id: videoid, status: 3, msg: '文件不存在' })
  await expect(badge).toHaveCount(0)
})

test('the band detection shows the percentage the backend reports while it runs', async () => {
  const stack = await startStack({ theme: 'light', height: 1000 })
  const { page } = stack
  const film = makeFilm({ name: '识别中的影片', seconds: 4 })
  await stack.dev('/dev/narrate', {
    path: film, remarks: '识别中的影片', clip: false, target: 2,
    segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
  })
  const dialog = await openCreation(page, '识别中的影片')
  // The detection is held at its first ffmpeg run (the program beside the working folder comes first)
  // until the test lets it go, so the figures below arrive while it runs, however fast the machine is.
  const gate = path.join(stack.workDir, 'detection-may-go')
  const bin = path.join(stack.workDir, 'ffmpeg', 'bin')
  mkdirSync(bin, { recursive: true })
  writeFileSync(path.join(bin, 'ffmpeg'),
    `#!/bin/bash\nfor i in $(seq 600); do [ -e '${gate}' ] && break; sleep 0.1; done\nexec ffmpeg "$@"\n`, { mode: 0o755 })
  await dialog.getByTestId('blur-switch').click()
  const note = dialog.getByTestId('band-detection')
  await expect(note).toHaveText('识别中…')
  const emit = (value: unknown) =>
    page.evaluate((v) => (window as any).__mireval.call('Probe', 'Emit', 'subtitleBandProgress', v), value)
  await emit({ path: film, percent: 37.6 })
  await expect(note).toHaveText('识别中… 38%')
  await emit({ path: film, percent: 64 })
  await expect(note).toHaveText('识别中… 64%')
  writeFileSync(gate, '')
  await expect(note).not.toContainText('识别中', { timeout: 60_000 })
})

test('a refusal toast and the notice dialog over the settings page are readable in the dark theme', async () => {
  const stack = await startStack({ theme: 'dark', concurrency: 2 })
  const { page } = stack
  await page.locator('.n-menu-item', { hasText: '设置中心' }).click()
  const width = page.locator('.width-input input')
  await width.fill('1023')
  await page.getByRole('button', { name: '保存' }).click()
  const refusal = page.locator('.n-message').getByText('窗口大小不能小于1024×768')
  await expect(refusal).toBeVisible()
  // The toast fades in; its colours are measured once it is still.
  await page.waitForTimeout(400)
  expect(await textContrast(refusal)).toBeGreaterThanOrEqual(4.5)
  await stack.shot('first-hour-settings-refusal-dark')

  await width.fill('1024')
  await page.locator('.concurrency-select').click()
  await page.locator('.n-base-select-option').getByText('3', { exact: true }).click()
  await page.getByRole('button', { name: '保存' }).click()
  const notice = page.locator('.n-dialog')
  await expect(notice.getByText('并发数已修改，请重启软件以生效')).toBeVisible()
  await page.waitForTimeout(400)
  for (const text of [notice.locator('.n-dialog__title'), notice.getByText('并发数已修改，请重启软件以生效')]) {
    expect(await textContrast(text)).toBeGreaterThanOrEqual(4.5)
  }
  await stack.shot('first-hour-settings-notice-dark')
})
