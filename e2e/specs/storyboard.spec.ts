// The storyboard editor against the cloud: a task of target 2 waits at GENOK, its
// storyboard is edited, reordered and given a highlight, and the task is clipped from there.
import type { Locator, Page } from '@playwright/test'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { makeFilm, threeSegments } from '../support/media'

/** A parsed material with a task of target 2 ("手动调整分镜"), stopped at GENOK; returns the task id. */
async function createManualTask(stack: Stack, film: string, plan = 2): Promise<number> {
  const created = await stack.dev('/dev/narrate', {
    path: film,
    remarks: '分镜测试影片',
    target: 2,
    plan,
    clip: false,
    segments: threeSegments,
  })
  expect(created.status, JSON.stringify(created)).toBe(2)
  return Number(created.data.taskid)
}

const card = (page: Page, id: number) => page.locator(`.clip-list .task-card[data-task-id="${id}"]`)
const toast = (page: Page, text: string) => page.locator('.n-message').getByText(text).last()

async function openEditor(page: Page, id: number): Promise<Locator> {
  await page.locator('.n-tabs-tab', { hasText: '剪辑列表' }).click()
  await expect(card(page, id)).toHaveAttribute('data-status', 'GENOK')
  await card(page, id).locator('.task-body').getByRole('button', { name: '编辑分镜' }).click()
  const editor = page.locator('.segment-editor')
  await expect(editor.getByText('剪辑视频')).toBeVisible()
  await expect(editor.locator('.segment-row')).toHaveCount(3)
  return editor
}

async function storedSegments(stack: Stack, id: number) {
  const answer = await stack.cloud('/aigc/narrate/segmentlist', { id })
  return answer.list as { id: number; start: number; end: number; narration: string; ost: number }[]
}

test('a manual storyboard is edited, reordered, given a highlight and clipped', async () => {
  test.setTimeout(240_000)
  const stack = await startStack({ theme: 'dark' })
  const { page } = stack
  const id = await createManualTask(stack, makeFilm({ seconds: 12, toneHz: 330 }))
  const editor = await openEditor(page, id)
  const rows = editor.locator('.segment-row')
  await expect(rows.nth(1).getByText('原声片段')).toBeVisible()
  await expect(rows.nth(0).locator('.start-input input')).toHaveValue('00:00:01.000')
  await stack.shot('storyboard-editor-dark')

  // A new row is added, refused while empty, then filled in and saved.
  await editor.getByRole('button', { name: '新增分镜' }).click()
  await expect(toast(page, '新增分镜成功')).toBeVisible()
  await expect(rows).toHaveCount(4)
  const added = rows.nth(3)
  await expect(added).toHaveAttribute('data-modified', 'true')
  await editor.getByRole('button', { name: '仅剪辑' }).click()
  await expect(toast(page, '第4条未保存，请先保存')).toBeVisible()
  await added.getByRole('button', { name: '保存分镜' }).click()
  await expect(toast(page, '时间格式不正确，请检查开始与结束时间')).toBeVisible()
  await added.locator('.start-input input').fill('00:00:09.600')
  await added.locator('.end-input input').fill('00:00:11,000')
  await added.locator('.narration-input input').fill('最后，真相大白。')
  await added.getByRole('button', { name: '保存分镜' }).click()
  await expect(toast(page, '保存成功')).toBeVisible()
  await expect(added).toHaveAttribute('data-modified', 'false')
  const addedId = Number(await added.getAttribute('data-segment-id'))

  // The new row is dragged by its handle to the top.
  await added.locator('.drag-handle').dragTo(rows.nth(0).locator('.drag-handle'))
  await expect(toast(page, '排序更新成功')).toBeVisible()
  await expect(rows.nth(0)).toHaveAttribute('data-segment-id', String(addedId))
  await expect(rows.nth(0).locator('.row-number')).toHaveText('1')
  expect((await storedSegments(stack, id)).map((s) => s.id)[0]).toBe(addedId)

  // The second narrated row keeps its source sound from now on.
  const third = rows.nth(3)
  await third.getByRole('button', { name: '转为原声' }).click()
  await expect(third.getByText('原声片段')).toBeVisible()
  await third.getByRole('button', { name: '保存分镜' }).click()
  await expect(third).toHaveAttribute('data-modified', 'false')
  const stored = await storedSegments(stack, id)
  expect(stored.map((s) => [s.start, s.end, s.ost, s.narration])).toEqual([
    [9.6, 11, 0, '最后，真相大白。'],
    [1, 4, 0, '故事从一个平静的早晨开始。'],
    [5, 7, 1, ''],
    [7, 9.5, 1, '然后一切都变了。'],
  ])

  // A row's range plays in the floating player.
  await rows.nth(1).getByRole('button', { name: '查看片段' }).click()
  const player = page.locator('.floating-player')
  await expect(player).toBeVisible()
  await expect(player.getByText('视频片段播放')).toBeVisible()
  await expect.poll(() => player.locator('video').evaluate((v: HTMLVideoElement) => v.currentTime), { timeout: 15_000 })
    .toBeGreaterThanOrEqual(1)

  // Highlights of the material are extracted and one goes into the storyboard as source sound.
  await editor.getByRole('button', { name: '提取高光' }).click()
  const panel = page.locator('.highlight-panel')
  await expect(panel.getByText('剧情高光提取')).toBeVisible()
  await expect(panel.getByText('暂无高光数据')).toBeVisible()
  await panel.locator('.model-select').click()
  await page.locator('.n-base-select-option').first().click()
  await panel.getByRole('button', { name: '提取高光' }).click()
  await expect(toast(page, '提取高光成功')).toBeVisible()
  const highlights = panel.locator('.highlight-row')
  await expect(highlights).toHaveCount(8)
  await stack.shot('storyboard-highlights-dark')
  const first = highlights.nth(0)
  const [start, end] = [await first.locator('input').nth(0).inputValue(), await first.locator('input').nth(1).inputValue()]
  await first.getByRole('button', { name: '插入片段' }).click()
  await expect(toast(page, '插入片段成功')).toBeVisible()
  await expect(first.getByRole('button', { name: '已插入' })).toBeVisible()
  await expect(rows).toHaveCount(5)
  await expect(rows.nth(4).getByText('原声片段')).toBeVisible()
  await expect(rows.nth(4)).toHaveAttribute('data-modified', 'false')
  const cached = await page.evaluate((key) => localStorage.getItem(key), `highlight_cache_${(await stack.cloud('/aigc/narrate/tasklist', { page: 1, size: 10, keyword: '', status: null })).list.find((t: any) => t.id === id).videoid}_${id}`)
  expect(JSON.parse(cached!)).toEqual([`${start}-${end}`])
  expect((await storedSegments(stack, id)).at(-1)).toMatchObject({ ost: 1, narration: '' })
  await panel.getByRole('button', { name: '关闭' }).click()
  await expect(panel).toBeHidden()

  // Clipping only: the editor closes and the task runs again.
  await editor.getByRole('button', { name: '仅剪辑' }).click()
  await expect(toast(page, '已提交重新剪辑')).toBeVisible()
  await expect(editor).toHaveCount(0)
  await expect(card(page, id)).not.toHaveAttribute('data-status', 'GENOK', { timeout: 30_000 })
  await expect(card(page, id)).toHaveAttribute('data-status', /SUCCESS|FAIL/, { timeout: 180_000 })
  await stack.shot('storyboard-clipped-dark')
})

test('plan 9 keeps every narration input; the player and the highlight panel move, resize and fold (light)', async () => {
  const stack = await startStack({ theme: 'light' })
  const { page } = stack
  const id = await createManualTask(stack, makeFilm({ seconds: 6, toneHz: 330 }), 9)
  const editor = await openEditor(page, id)
  const rows = editor.locator('.segment-row')
  await expect(editor.getByRole('button', { name: '合成语音并剪辑' })).toBeDisabled()
  await expect(rows.nth(1).getByRole('button', { name: '转为解说' })).toBeDisabled()
  await expect(rows.locator('.narration-input')).toHaveCount(3)
  await expect(editor.getByText('原声片段')).toHaveCount(0)
  await stack.shot('storyboard-editor-light')

  // The player opens docked right in 9:16, turns to 16:9, moves by its header and resizes no smaller than 320 × 180.
  await rows.nth(0).getByRole('button', { name: '查看片段' }).click()
  const player = page.locator('.floating-player')
  await expect(player).toBeVisible()
  const box = async () => (await player.boundingBox())!
  const viewport = page.viewportSize()!
  expect(await box()).toMatchObject({ width: 360, height: 640, y: 100, x: viewport.width - 360 - 20 })
  await player.getByRole('button', { name: '切换为 16:9' }).click()
  expect(await box()).toMatchObject({ width: 640, height: 360, x: viewport.width - 640 - 20 })
  await stack.shot('storyboard-player-light')
  const header = player.locator('.player-header')
  const start = await header.boundingBox()
  await page.mouse.move(start!.x + 40, start!.y + 10)
  await page.mouse.down()
  await page.mouse.move(start!.x - 160, start!.y + 60, { steps: 5 })
  await page.mouse.up()
  expect(await box()).toMatchObject({ x: viewport.width - 640 - 20 - 200, y: 150 })
  const handle = (await player.locator('.resize-handle').boundingBox())!
  await page.mouse.move(handle.x + 8, handle.y + 8)
  await page.mouse.down()
  await page.mouse.move(handle.x - 600, handle.y - 600, { steps: 5 })
  await page.mouse.up()
  expect(await box()).toMatchObject({ width: 320, height: 180 })
  await player.getByRole('button', { name: '关闭' }).click()
  await expect(player).toBeHidden()

  // The panel folds to its header and back; it stays open when the editor closes.
  await editor.getByRole('button', { name: '提取高光' }).click()
  const panel = page.locator('.highlight-panel')
  await expect(panel.getByText('暂无高光数据')).toBeVisible()
  await expect(panel.getByRole('button', { name: '提取高光' })).toBeDisabled()
  await stack.shot('storyboard-highlights-light')
  await panel.getByRole('button', { name: '收起' }).click()
  await expect(panel.locator('.panel-footer')).toBeHidden()
  expect((await panel.boundingBox())!.height).toBeLessThan(80)
  await panel.getByRole('button', { name: '展开' }).click()
  await expect(panel.locator('.panel-footer')).toBeVisible()
  await editor.locator('.n-card-header__close').click()
  await expect(editor).toHaveCount(0)
  await expect(panel).toBeVisible()
})
