// The narration workspace against the cloud and the real engine: a task card follows
// its stages to a playable video, is re-run, copied, stopped, filtered and deleted.
import { existsSync } from 'node:fs'
import path from 'node:path'
import type { Page } from '@playwright/test'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { makeFilm, threeSegments } from '../support/media'

/** Creates a task that waits at GENOK (no clipping ordered yet); returns its id. */
async function createTask(stack: Stack, film: string, remarks: string): Promise<number> {
  const created = await stack.dev('/dev/narrate', {
    path: film,
    remarks,
    clip: false,
    segments: threeSegments,
  })
  expect(created.status, JSON.stringify(created)).toBe(2)
  return Number(created.data.taskid)
}

async function openClipList(page: Page) {
  await page.locator('.n-tabs-tab', { hasText: '剪辑列表' }).click()
  await expect(page.locator('.clip-list')).toBeVisible()
}

const card = (page: Page, id: number) => page.locator(`.clip-list .task-card[data-task-id="${id}"]`)

/** Records every status the card shows, as the page renders it. */
async function watchCard(page: Page, id: number) {
  await page.evaluate((taskId) => {
    const w = window as any
    const el = document.querySelector(`.clip-list .task-card[data-task-id="${taskId}"]`)!
    w.__cardStatuses = [el.getAttribute('data-status')]
    new MutationObserver(() => w.__cardStatuses.push(el.getAttribute('data-status'))).observe(el, {
      attributes: true,
      attributeFilter: ['data-status'],
    })
  }, id)
}

const shownStatuses = (page: Page): Promise<string[]> =>
  page.evaluate(() => (window as any).__cardStatuses.filter((s: string, i: number, a: string[]) => s !== a[i - 1]))

test('a task moves through its stages to a playable video, runs again after a reset and is deleted with its file', async () => {
  test.setTimeout(300_000)
  const stack = await startStack({ theme: 'dark' })
  const { page } = stack
  const id = await createTask(stack, makeFilm({ seconds: 10, toneHz: 330 }), '端到端测试影片')
  await openClipList(page)
  await expect(card(page, id)).toHaveAttribute('data-status', 'GENOK')
  await expect(card(page, id).getByText('端到端测试影片')).toBeVisible()
  await expect(card(page, id).locator('.n-progress')).toContainText('20')
  await expect(card(page, id).getByRole('button', { name: '停止任务' })).toHaveCount(0)
  await watchCard(page, id)

  // The cloud orders the clipping with speech; the engine reports every stage, the card follows.
  expect((await stack.cloud('/aigc/narrate/reclip', { id, type: 2 })).status).toBe(2)
  await expect(card(page, id)).toHaveAttribute('data-status', 'SUCCESS', { timeout: 240_000 })
  expect(await shownStatuses(page)).toEqual(
    expect.arrayContaining(['GENOK', 'INIT', 'CLIP', 'VOICEOK', 'EDITING', 'COMPOUND', 'SUCCESS']),
  )
  const order = await shownStatuses(page)
  expect(order.indexOf('VOICEOK')).toBeLessThan(order.indexOf('EDITING'))
  expect(order.indexOf('EDITING')).toBeLessThan(order.indexOf('COMPOUND'))
  expect(order.at(-1)).toBe('SUCCESS')

  const video = card(page, id).locator('video')
  await expect(video).toBeVisible()
  await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.readyState), { timeout: 30_000 }).toBeGreaterThan(0)
  expect(await video.evaluate((v: HTMLVideoElement) => v.duration)).toBeGreaterThan(3)
  await stack.shot('narrate-cliplist-success-dark')

  const listed = await stack.cloud('/aigc/narrate/tasklist', { page: 1, size: 10, keyword: '', status: 'SUCCESS' })
  const videoFile = path.resolve(stack.workDir, String(listed.list.find((t: any) => t.id === id).path))
  expect(existsSync(videoFile)).toBe(true)

  // Copy to the desktop of the app's own home folder.
  await card(page, id).getByRole('button', { name: '文件' }).click()
  await page.locator('.n-dropdown-option').getByText('复制到桌面').click()
  await expect(page.locator('.n-message').getByText('复制成功')).toBeVisible()
  expect(existsSync(path.join(stack.workDir, '..', 'home', 'Desktop', path.basename(videoFile)))).toBe(true)

  // A reset offers "仅剪辑" first, clears the old video at once and runs the task again.
  await watchCard(page, id)
  await card(page, id).getByRole('button', { name: '重置' }).click()
  const reset = page.locator('.reset-dialog')
  await expect(reset.getByText('重新剪辑视频')).toBeVisible()
  await expect(reset.getByRole('radio', { name: '仅剪辑' })).toBeChecked()
  await stack.shot('narrate-reset-dialog-dark')
  await reset.getByRole('button', { name: '确 定' }).click()
  await expect(page.locator('.n-message').getByText('已提交重新剪辑')).toBeVisible()
  await expect(reset).toHaveCount(0)
  await expect.poll(() => shownStatuses(page), { timeout: 30_000 }).toContain('EDITING')
  await expect(card(page, id)).toHaveAttribute('data-status', 'SUCCESS', { timeout: 240_000 })
  expect(await shownStatuses(page)).not.toContain('VOICEOK')
  await expect(card(page, id).locator('video')).toBeVisible()
  // The re-run writes a video of its own (an existing output name is never overwritten).
  const rerun = await stack.cloud('/aigc/narrate/tasklist', { page: 1, size: 10, keyword: '', status: 'SUCCESS' })
  const rerunFile = path.resolve(stack.workDir, String(rerun.list.find((t: any) => t.id === id).path))
  expect(existsSync(rerunFile)).toBe(true)

  // Deleting asks first, then removes the card and the finished file.
  await card(page, id).getByRole('button', { name: '删除任务' }).click()
  await expect(page.getByText('是否确认删除该任务?')).toBeVisible()
  await page.locator('.n-popconfirm').getByRole('button', { name: '确认' }).click()
  await expect(page.locator('.n-message').getByText('删除任务成功')).toBeVisible()
  await expect(card(page, id)).toHaveCount(0)
  await expect.poll(() => existsSync(rerunFile)).toBe(false)
  await expect(page.getByText('暂无剪辑视频')).toBeVisible()
})

for (const theme of ['dark', 'light'] as const) {
  test(`the clip list shows each stage, stops a running task and filters by status (${theme})`, async () => {
    const stack = await startStack({ theme })
    const { page } = stack
    const film = makeFilm({ seconds: 4, toneHz: 330 })
    const waiting = await createTask(stack, film, '等待剪辑的影片')
    const running = await createTask(stack, film, '正在剪辑的影片')
    const failed = await createTask(stack, film, '剪辑失败的影片')
    await openClipList(page)
    await expect(page.getByText('正在剪辑任务数：0')).toBeVisible()

    // Statuses as a client reports them; each one reaches the page as "changeNarrateTask".
    const report = (taskid: number, status: string, message: string) =>
      stack.cloud('/aigc/narrate/pushtaskstatus', { taskid, status, message })
    await report(running, 'EDITING', '剪辑分镜中')
    await report(failed, 'FAIL', '合成语音失败: 网络错误')
    await expect(card(page, running).locator('.n-progress')).toContainText('60')
    await expect(card(page, running).getByText('剪辑分镜中')).toBeVisible()
    await expect(card(page, failed).getByText('合成语音失败: 网络错误')).toBeVisible()
    await expect(card(page, failed).locator('.n-progress')).toHaveCount(0)
    await expect(card(page, failed).getByRole('button', { name: '重置' })).toBeEnabled()
    await expect(card(page, failed).getByRole('button', { name: '文件' })).toBeDisabled()
    await expect(card(page, waiting).getByRole('button', { name: '重置' })).toBeDisabled()
    await stack.shot(`narrate-cliplist-${theme}`)

    // Stopping: the cloud forwards the stop; this client does not run the task, so it reports it stopped.
    await card(page, running).getByRole('button', { name: '停止任务' }).click()
    await expect(page.locator('.n-message').getByText('已发送停止指令')).toBeVisible()
    await expect(card(page, running)).toHaveAttribute('data-status', 'FAIL')
    await expect(card(page, running).getByText('任务已停止')).toBeVisible()

    await page.locator('.status-select').click()
    await page.locator('.n-base-select-option').getByText('剪辑失败').click()
    await expect(page.locator('.clip-list .task-card')).toHaveCount(2)
    await expect(card(page, waiting)).toHaveCount(0)
    await page.locator('.status-select').hover()
    await page.locator('.status-select .n-base-clear').click()
    await expect(page.locator('.clip-list .task-card')).toHaveCount(3)

    await page.getByRole('button', { name: '刷新' }).click()
    await expect(page.locator('.n-message').getByText('刷新成功')).toBeVisible()

    await page.locator('.n-tabs-tab', { hasText: '素材中心' }).click()
    await stack.shot(`narrate-materials-tab-${theme}`)
  })
}
