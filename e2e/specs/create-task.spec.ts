// The task creation dialog against the cloud and the real backend: a film with burnt-in
// subtitles is imported and parsed, a narration with a cloned voice, a placed subtitle, a blurred band and
// music is submitted and clipped by the engine, and the finished frames are measured; presets and the
// editing of a stored task.
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Locator, Page } from '@playwright/test'
import { artifactsDir, expect, startStack, test, type Stack } from '../support/fixtures'
import { settledBox } from '../support/layout'
import { importParsed } from '../support/clipDialog'

// A stuck click fails fast instead of eating the long budget of the engine's run.
test.use({ actionTimeout: 30_000 })

const W = 640
const H = 360
const scratch = () => mkdtempSync(path.join(tmpdir(), 'mireval-create-'))
const ffmpeg = (args: string[]) => execFileSync('ffmpeg', ['-v', 'error', '-y', ...args], { maxBuffer: 1 << 28 })

// A dark picture with a moving square and, near the bottom, burnt-in white "source subtitles".
const burntIn = { top: 304, bottom: 336 }
function makeFilm(name: string, seconds: number): string {
  const file = path.join(scratch(), `${name}.mp4`)
  const font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
  ffmpeg([
    '-f', 'lavfi', '-i', `color=c=0x1a2030:size=${W}x${H}:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `color=c=0x406080:size=40x40:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=300:duration=${seconds}`,
    '-filter_complex', `[0:v][1:v]overlay=x='40+t*30':y=40,` +
      `drawtext=fontfile=${font}:text='Source subtitle line %{eif\\:t\\:d}':fontsize=28:fontcolor=white:x=(w-tw)/2:y=${burntIn.top}[v]`,
    '-map', '[v]', '-map', '2:a', '-shortest',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file])
  return file
}

function makeTone(name: string, seconds: number, speechLike = false): string {
  const file = path.join(scratch(), name)
  const source = speechLike
    ? `aevalsrc=0.5*sin(2*PI*170*t)*(0.55+0.45*sin(2*PI*3.3*t)):d=${seconds}`
    : `sine=frequency=330:duration=${seconds}`
  ffmpeg(['-f', 'lavfi', '-i', source, file])
  return file
}

/** Grey frames of a video, every half second, at the source's size. */
function greyFrames(file: string): Uint8Array[] {
  const raw = ffmpeg(['-i', file, '-vf', `fps=2,scale=${W}:${H},format=gray`, '-f', 'rawvideo', '-'])
  const frames: Uint8Array[] = []
  for (let at = 0; at + W * H <= raw.length; at += W * H) frames.push(raw.subarray(at, at + W * H))
  return frames
}

/** Keeps a measured frame beside the screenshots, to be looked at. */
function saveGrey(frame: Uint8Array, name: string) {
  mkdirSync(artifactsDir, { recursive: true })
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'rawvideo', '-pix_fmt', 'gray', '-s', `${W}x${H}`, '-i', '-',
    path.join(artifactsDir, `${name}.png`)], { input: frame })
}

function brightInRows(frame: Uint8Array, from: number, to: number): number {
  let count = 0
  for (let y = Math.max(0, from); y < Math.min(H, to); y++) {
    for (let x = 0; x < W; x++) if (frame[y * W + x] > 200) count++
  }
  return count
}

/** Mean absolute difference of neighbouring pixels: sharp text is high, a blurred band low. */
function detailInRows(frame: Uint8Array, from: number, to: number): number {
  let sum = 0
  let n = 0
  for (let y = from; y < to - 1; y++) {
    for (let x = 0; x < W - 1; x++) {
      const p = frame[y * W + x]
      sum += Math.abs(p - frame[y * W + x + 1]) + Math.abs(p - frame[(y + 1) * W + x])
      n++
    }
  }
  return sum / n
}

const cardOf = (page: Page, name: string): Locator =>
  page.locator('[data-testid^="material-card-"]').filter({ has: page.getByTestId('material-title').filter({ hasText: name }) })

/** A material the cloud already parsed, for the tests that do not need the import itself. */
async function parsedMaterial(stack: Stack, name: string, seconds = 6): Promise<number> {
  const made = await stack.dev('/dev/narrate', {
    path: makeFilm(name, seconds), remarks: name, clip: false, target: 2, // target 2: no start-up prompt
    segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
  })
  expect(made.status).toBe(2)
  return made.data.videoid
}

async function openDialog(page: Page, name: string): Promise<Locator> {
  await cardOf(page, name).getByTestId('material-clip').click()
  const dialog = page.getByTestId('clip-dialog')
  await expect(dialog.getByText('解说内容')).toBeVisible()
  return dialog
}

/** The whole dialog in one picture: the scrolling sections are let out for the shot. */
async function shotWholeDialog(stack: Stack, dialog: Locator, name: string) {
  const sections = dialog.locator('.sections')
  await sections.evaluate((el: HTMLElement) => (el.style.maxHeight = 'none'))
  await stack.page.setViewportSize({ width: 1280, height: 2200 })
  await stack.shot(name)
  await stack.page.setViewportSize({ width: 1280, height: 1000 })
  await sections.evaluate((el: HTMLElement) => (el.style.maxHeight = ''))
}

async function cloneVoice(stack: Stack, dialog: Locator) {
  const { page } = stack
  await dialog.getByTestId('section-voice').locator('.n-tabs-tab', { hasText: '语音克隆' }).click()
  const panel = dialog.getByTestId('clone-panel')
  await panel.getByTestId('clone-configure').click()
  const config = page.getByTestId('clone-config')
  await stack.setDialogFiles([makeTone('旁白样本.wav', 10, true)])
  await config.getByTestId('clone-pick-file').click()
  await config.getByTestId('clone-sample').getByTestId('clone-name').locator('input').fill('旁白')
  await config.getByTestId('clone-submit').click()
  await expect(page.getByText('克隆成功！').last()).toBeVisible({ timeout: 30_000 })
  await config.getByTestId('clone-confirm').click()
  await expect(panel.getByTestId('clone-chosen-name')).toHaveText('旁白')
}

async function drawBlurBand(page: Page, dialog: Locator) {
  await dialog.getByTestId('blur-switch').click()
  await dialog.getByRole('button', { name: '调整参数' }).click()
  const blur = page.getByTestId('blur-picker')
  await expect(blur.getByTestId('key-frame-thumb').first()).toBeVisible({ timeout: 60_000 })
  const frame = blur.getByTestId('key-frame')
  await expect.poll(() => frame.evaluate((img: HTMLImageElement) => img.naturalHeight)).toBe(H)
  const box = await settledBox(frame)
  await page.mouse.move(box.x + 10, box.y + box.height * 0.8)
  await page.mouse.down()
  await page.mouse.move(box.x + box.width - 10, box.y + box.height * 0.97, { steps: 5 })
  await page.mouse.up()
  await blur.getByTestId('blur-confirm').click()
  await expect(dialog.getByTestId('blur-band')).toHaveText(/^顶边: \d+px \| 高度: \d+px$/)
}

test('a parsed film becomes a narration with a cloned voice, a placed subtitle, a blurred band and music', async () => {
  test.setTimeout(600_000)
  const film = makeFilm('原片', 12)
  const stack = await startStack({ theme: 'dark', height: 1000, dialogFiles: [film] })
  const { page } = stack

  // Import and parse through the materials tab.
  await importParsed(page, '原片')

  const dialog = await openDialog(page, '原片')
  await expect(dialog.getByTestId('duration-hint')).toHaveText('原片：0分12秒')
  await expect(dialog.getByTestId('clip-duration').locator('input')).toHaveValue('12')
  await dialog.getByTestId('clip-plan').getByText('仅解说').click()
  await cloneVoice(stack, dialog)

  // The subtitle's top at 30 % of the picture, in the second cloud style and the first cloud font.
  await dialog.getByTestId('section-position').getByTestId('tile-customize').click()
  const position = page.getByTestId('position-picker')
  await position.getByTestId('position-input').locator('input').fill('30')
  await position.getByTestId('position-save').click()
  await expect(dialog.getByTestId('position-y')).toHaveText('Y轴: 30%')
  await dialog.getByTestId('style-panel').locator('.chooser').click()
  await page.getByTestId('style-browser').getByTestId('style-tile').nth(1).click()
  await dialog.getByTestId('font-panel').locator('.chooser').click()
  await page.getByTestId('font-browser').getByTestId('font-tile').first().click()
  await expect(page.getByTestId('loading-modal')).toBeHidden({ timeout: 30_000 })

  await drawBlurBand(page, dialog)
  const tone = makeTone('背景音乐.mp3', 5)
  await stack.setDialogFiles([tone])
  await dialog.getByRole('button', { name: '选择BGM' }).click()
  await expect(dialog.getByTestId('music-name')).toHaveText('背景音乐.mp3')
  await shotWholeDialog(stack, dialog, 'create-flow-dialog-dark')

  await dialog.getByTestId('clip-submit').click()
  await expect(page.getByText('成功提交 1 个视频')).toBeVisible()
  await expect(dialog).toBeHidden()
  const tasks = (await stack.cloud('/aigc/narrate/tasklist', { page: 1, size: 10, keyword: '', status: null })).list
  expect(tasks).toHaveLength(1)
  const task = tasks[0]
  const sent = JSON.parse(task.subtitle)
  expect(sent).toMatchObject({ position: 'customize', positionY: 30, blur: 1 })
  expect(JSON.parse(task.voicedeploy)).toMatchObject({ name: '旁白', spk_audio: '' })
  expect(task).toMatchObject({ plan: 2, voicetype: 2, duration: 12, bgm: tone })

  // The narration page shows the material's finished videos; the clip list follows the engine.
  await expect(page.locator('.finished-list')).toBeVisible()
  await page.keyboard.press('Escape')
  await page.locator('.n-tabs-tab', { hasText: '剪辑列表' }).click()
  const card = page.locator(`[data-task-id="${task.id}"]`).first()
  await expect(card).toHaveAttribute('data-status', 'SUCCESS', { timeout: 420_000 })
  await stack.shot('create-flow-finished-dark')

  const done = (await stack.cloud('/aigc/narrate/gettask', { id: task.id, simple: true })).data.task
  const output = path.isAbsolute(done.path) ? done.path : path.join(stack.workDir, done.path)
  const frames = greyFrames(output)
  const source = greyFrames(film)[4]

  // The narration subtitle sits with its top at 30 % of the height (108 px), well clear of other rows.
  const top = Math.round(H * 0.3)
  const subtitled = frames.reduce((a, b) => (brightInRows(b, top - 4, top + 44) > brightInRows(a, top - 4, top + 44) ? b : a))
  saveGrey(subtitled, 'create-flow-finished-frame')
  const inBand = brightInRows(subtitled, top - 4, top + 44)
  expect(inBand).toBeGreaterThan(150)
  expect(brightInRows(subtitled, 0, top - 12)).toBeLessThan(inBand * 0.05)
  expect(brightInRows(subtitled, top + 60, burntIn.top - 24)).toBeLessThan(inBand * 0.05)

  // The burnt-in line is sharp in the source and smoothed away in every finished frame.
  const sourceDetail = detailInRows(source, burntIn.top, burntIn.bottom)
  const finishedDetail = Math.max(...frames.map((f) => detailInRows(f, burntIn.top, burntIn.bottom)))
  expect(sourceDetail).toBeGreaterThan(8)
  expect(finishedDetail).toBeLessThan(sourceDetail / 3)
})

for (const theme of ['dark', 'light'] as const) {
  test(`presets, references and the editing of a stored task (${theme})`, async () => {
    test.setTimeout(180_000)
    const stack = await startStack({ theme, height: 1000 })
    const { page } = stack
    const videoid = await parsedMaterial(stack, '短片', 45)
    const stored = (await stack.cloud('/aigc/narrate/tasklist', { page: 1, size: 10, videoid })).list[0]
    await page.reload()

    // A 45-second film bounds the target; a preset keeps the style text and the plan.
    let dialog = await openDialog(page, '短片')
    await expect(dialog.getByTestId('duration-hint')).toHaveText('原片：0分45秒')
    await dialog.getByTestId('clip-plan').getByText('解说原声').click()
    await dialog.getByRole('button', { name: '原声数量' }).click()
    await dialog.getByTestId('preset-select').click()
    await page.getByTestId('preset-save').click()
    const card = page.getByTestId('preset-save-card')
    await expect(card.getByTestId('preset-name').locator('input')).toBeFocused()
    await stack.shot(`create-preset-card-${theme}`)
    await card.getByTestId('preset-name').locator('input').fill('原声三成')
    await card.getByTestId('preset-name').locator('input').press('Enter')
    await expect(page.getByText('配置保存成功')).toBeVisible()
    await expect(card).toBeHidden()

    // References: the stored task of this material.
    await dialog.getByRole('button', { name: '参考上集' }).click()
    const picker = page.getByTestId('reference-select')
    await expect(picker.getByTestId('reference-material')).toHaveCount(1)
    await stack.shot(`create-reference-materials-${theme}`)
    await picker.getByTestId('reference-material').filter({ hasText: '短片' }).click()
    await picker.getByTestId('reference-task').filter({ hasText: `任务 #${stored.id}` }).click()
    await expect(picker.getByTestId('reference-chosen')).toContainText('已选择 (1个)')
    await stack.shot(`create-references-${theme}`)
    await picker.getByTestId('reference-confirm').click()
    await expect(page.getByText('已选择 1 个参考任务')).toBeVisible()
    await expect(dialog.getByTestId('reference-count')).toHaveText('已选 1 个参考')

    await dialog.getByTestId('clip-duration').locator('input').fill('50')
    await dialog.getByTestId('clip-submit').click()
    await expect(page.getByText('目标时长不能超过原素材时长')).toBeVisible()
    await dialog.getByRole('button', { name: '取消' }).click()

    // A fresh open starts from the defaults; choosing the preset brings its settings back.
    dialog = await openDialog(page, '短片')
    await expect(dialog.getByPlaceholder('请输入解说风格，上方按钮有演示方法（可空）')).toHaveValue('')
    await dialog.getByTestId('preset-select').click()
    await expect(page.getByTestId('preset-delete')).toBeVisible()
    // A full-page shot resizes the page, which closes the open menu; the viewport holds it all.
    await page.screenshot({ path: path.join(artifactsDir, `create-preset-list-${theme}.png`) })
    await page.locator('.n-base-select-option').filter({ hasText: '原声三成' }).click()
    await expect(page.getByText('配置加载成功')).toBeVisible()
    await expect(dialog.getByPlaceholder('请输入解说风格，上方按钮有演示方法（可空）')).toHaveValue('输出原声片段占比30%')
    await expect(dialog.getByTestId('clip-plan').getByTestId('tile-1')).toHaveClass(/active/)
    await shotWholeDialog(stack, dialog, `create-new-dialog-${theme}`)
    const saved = JSON.parse(await page.evaluate(() => (window as any).__mireval.call('AppConfig', 'GetClipConfigs')))
    expect(saved.configs.map((c: any) => [c.name, c.param.plan])).toEqual([['原声三成', 1]])

    await dialog.getByTestId('preset-select').click()
    await page.getByTestId('preset-delete').click()
    await page.getByRole('button', { name: '删除' }).click()
    await expect(page.getByText('配置已删除')).toBeVisible()
    await dialog.getByRole('button', { name: '取消' }).click()

    // Editing the stored task from the clip list: no presets, no clip settings, the id goes with the submit.
    await page.locator('.n-tabs-tab', { hasText: '剪辑列表' }).click()
    const taskCard = page.locator(`[data-task-id="${stored.id}"]`).first()
    await taskCard.getByRole('button', { name: '编辑', exact: true }).click()
    await page.locator('.n-dropdown-option').filter({ hasText: '编辑任务' }).click()
    await expect(dialog.getByText('解说内容')).toBeVisible()
    await expect(dialog.getByTestId('section-clip')).toHaveCount(0)
    await expect(dialog.getByTestId('clip-presets')).toBeHidden()
    await dialog.getByPlaceholder('请输入解说风格，上方按钮有演示方法（可空）').fill('改过的风格')
    // The stored task asks for a minute of a 45-second film.
    await expect(dialog.getByTestId('clip-duration').locator('input')).toHaveValue('60')
    await dialog.getByTestId('clip-submit').click()
    await expect(page.getByText('目标时长不能超过原素材时长')).toBeVisible()
    await dialog.getByTestId('clip-duration').locator('input').fill('40')
    await shotWholeDialog(stack, dialog, `create-edit-dialog-${theme}`)
    await dialog.getByTestId('clip-submit').click()
    const question = page.locator('.n-dialog').filter({ hasText: '确认提交' })
    await expect(question.getByText('是否不打开原字幕模糊？不打开时会导致原字幕和解说字幕同时出现。')).toBeVisible()
    await question.getByRole('button', { name: '确认' }).click()
    await expect(page.getByText('成功提交 1 个视频')).toBeVisible()
    const after = (await stack.cloud('/aigc/narrate/tasklist', { page: 1, size: 10, videoid })).list
    expect(after.map((t: any) => [t.id, t.describe, t.duration])).toEqual([[stored.id, '改过的风格', 40]])
  })
}
