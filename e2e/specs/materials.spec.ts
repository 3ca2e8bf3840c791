// The materials library against the cloud and the real backend: import with a duplicate
// skipped, merging two videos with progress, parsing until the card shows "已解析", and the class dialogs.
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import type { Locator, Page } from '@playwright/test'
import { expect, startStack, test, type Stack } from '../support/fixtures'
import { makeFilm } from '../support/media'


// The tab is the narration page's first; a fresh load shows what the test put into the cloud beforehand.
async function openTab(stack: Stack, _theme: 'dark' | 'light'): Promise<Page> {
  const { page } = stack
  await page.reload()
  await expect(page.getByTestId('materials-tab')).toBeVisible()
  return page
}

const cardOf = (page: Page, name: string): Locator =>
  page.locator('[data-testid^="material-card-"]').filter({ has: page.getByTestId('material-title').filter({ hasText: name }) })

async function confirmPopover(page: Page, button: Locator) {
  await button.click()
  await page.locator('.n-popconfirm').getByRole('button', { name: /确认|确定/ }).click()
}

test('importing two videos skips the duplicate and "立即解析" parses the new one until it shows "已解析"', async () => {
  test.setTimeout(240_000)
  const first = makeFilm({ name: '第一集' })
  const second = makeFilm({ name: '第二集', seconds: 5, picture: 'smptebars' })
  const stack = await startStack({ theme: 'dark', dialogFiles: [first, second] })
  expect((await stack.cloud('/aigc/material/add', { remarks: '', path: first, classid: null, type: 1 })).status).toBe(2)
  const page = await openTab(stack, 'dark')
  await expect(cardOf(page, '第一集')).toBeVisible()
  await expect(cardOf(page, '第一集').getByTestId('material-tag')).toHaveText('未解析')

  await page.getByTestId('material-add').click()
  const dialog = page.getByTestId('import-dialog')
  await expect(dialog.getByText('视频请先去除片头片尾，以获得最佳剪辑效果')).toBeVisible()
  const autoParse = dialog.getByTestId('import-autoparse')
  if ((await autoParse.getAttribute('aria-checked')) !== 'true') await autoParse.click()
  await dialog.getByTestId('import-pick').click()
  await expect(dialog.getByTestId('import-file')).toHaveText([first, second])
  await stack.shot('materials-import-dark')
  await dialog.getByTestId('import-submit').click()

  await expect(page.getByText('部分视频已存在，已跳过')).toBeVisible()
  await expect(page.getByText('已将 1 个视频加入解析队列')).toBeVisible()
  await expect(page.locator('[data-testid^="material-card-"]')).toHaveCount(2)
  const added = cardOf(page, '第二集')
  // The toast comes as the parse returns and lasts a few seconds; the tag follows after the list reloads,
  // which on a loaded machine can outlast the toast, so the toast is looked for first.
  await expect(page.getByText('视频 第二集 提交完成')).toBeVisible({ timeout: 120_000 })
  await expect(added.getByTestId('material-tag')).toHaveText('已解析')
  // The switch is on by default; the key is written only when the user changes it.
  expect(await page.evaluate(() => localStorage.getItem('narrate_autoParse_enabled'))).not.toBe('false')

  // The one left unparsed goes through the card's own "解析".
  await confirmPopover(page, cardOf(page, '第一集').getByTestId('material-parse'))
  await expect(cardOf(page, '第一集').getByTestId('material-tag')).toHaveText('已解析', { timeout: 120_000 })
  await expect(cardOf(page, '第一集').getByTestId('material-parse')).toHaveCount(0)
  const listed = await stack.cloud('/aigc/material/list', { page: 1, size: 10, type: 1, keyword: '', classid: null })
  expect(listed.list.map((m: any) => m.parsestatus)).toEqual([2, 2])

  // "剪辑" opens the creation dialog on the material, "成片" its finished-video list.
  await added.getByTestId('material-clip').click()
  const creation = page.getByTestId('clip-dialog')
  await expect(creation.getByTestId('duration-hint')).toHaveText(/原片：0分5秒/)
  await creation.getByRole('button', { name: '取消', exact: true }).click()
  await expect(creation).toBeHidden()
  await added.getByTestId('material-videos').click()
  await expect(page.getByText('解说成片列表')).toBeVisible()
  await stack.shot('materials-parsed-dark')
})

test('merging two videos shows progress and imports the merged file', async () => {
  test.setTimeout(240_000)
  const parts = [makeFilm({ name: '片段一', seconds: 3 }), makeFilm({ name: '片段二', seconds: 3, picture: 'smptebars' })]
  const stack = await startStack({ theme: 'light', dialogFiles: parts })
  const page = await openTab(stack, 'light')
  await expect(page.getByText('没有更多了,请先添加视频')).toBeVisible()
  await stack.shot('materials-empty-light')

  await page.getByTestId('material-add').click()
  const dialog = page.getByTestId('import-dialog')
  const autoParse = dialog.getByTestId('import-autoparse')
  if ((await autoParse.getAttribute('aria-checked')) === 'true') await autoParse.click()
  await dialog.getByTestId('import-merge').click()
  const alert = dialog.getByTestId('merge-alert')
  await expect(alert).toBeVisible()
  await expect(alert).toContainText('视频合并成功！', { timeout: 120_000 })
  await expect(dialog.getByTestId('import-merge')).toHaveText('合并视频')
  const files = await dialog.getByTestId('import-file').allTextContents()
  expect(files).toHaveLength(1)
  expect(files[0]).toMatch(/merged_\d+\.mp4$/)
  const merged = path.isAbsolute(files[0]) ? files[0] : path.join(stack.workDir, files[0])
  const seconds = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', merged]).toString())
  expect(seconds).toBeGreaterThan(5.5)
  await stack.shot('materials-merge-light')

  await dialog.getByTestId('import-remarks').locator('input').fill('合并后的影片')
  await dialog.getByTestId('import-submit').click()
  await expect(page.getByText('操作成功')).toBeVisible()
  await expect(cardOf(page, '合并后的影片').getByTestId('material-tag')).toHaveText('未解析')
  expect(await page.evaluate(() => localStorage.getItem('narrate_autoParse_enabled'))).toBe('false')
  await stack.shot('materials-card-light')
})

test('classes are added, renamed, used as a filter and deleted', async () => {
  const film = makeFilm({ name: '分类影片' })
  const stack = await startStack({ theme: 'light' })
  const page = await openTab(stack, 'light')

  await page.getByTestId('material-class-add').click()
  const editor = page.getByTestId('class-editor')
  await expect(editor).toContainText('新增分类')
  await editor.getByTestId('class-save').click()
  await expect(page.getByText('请输入分类名称').last()).toBeVisible()
  await editor.getByTestId('class-name').locator('input').fill('电影')
  await editor.getByTestId('class-save').click()
  await expect(editor).toBeHidden()

  const classes = await stack.cloud('/aigc/material/classlist', {})
  const filmClass = classes.list.find((c: any) => c.name === '电影')
  expect(filmClass).toBeTruthy()
  await stack.cloud('/aigc/material/add', { remarks: '分类影片', path: film, classid: filmClass.id, type: 1 })
  await stack.cloud('/aigc/material/add', { remarks: '无分类', path: makeFilm({ name: '无分类' }), classid: null, type: 1 })

  await page.getByTestId('material-class-filter').click()
  await page.locator('.n-base-select-option').filter({ hasText: '电影' }).click()
  await expect(page.locator('[data-testid^="material-card-"]')).toHaveCount(1)
  await expect(cardOf(page, '分类影片')).toBeVisible()

  await page.getByTestId('material-class-manage').click()
  const manager = page.getByTestId('class-manager')
  await expect(manager.getByText('电影')).toBeVisible()
  await stack.shot('materials-classes-light')
  await manager.getByTestId('class-edit').click()
  await expect(editor).toContainText('编辑分类')
  await editor.getByTestId('class-name').locator('input').fill('纪录片')
  await editor.getByTestId('class-save').click()
  await expect(manager.getByText('纪录片')).toBeVisible()
  await confirmPopover(page, manager.getByTestId('class-delete'))
  await expect(manager.getByText('纪录片')).toHaveCount(0)
  expect((await stack.cloud('/aigc/material/classlist', {})).list).toEqual([])
})
