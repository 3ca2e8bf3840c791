// The cloned-voice panel of the creation dialog against the cloud and the real backend:
// a sample cut from the material by hand or from its script lines (ffmpeg), joined when there are
// several, cloned by the cloud, chosen and handed to the dialog; the history of the local voice library.
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import type { Locator, Page } from '@playwright/test'
import { openClipDialog } from '../support/clipDialog'
import { expect, startStack, test, type Stack } from '../support/fixtures'

// A voice-like sound: a low tone that swells and fades a few times a second, over a little pink noise.
const speechLike = (seconds: number) =>
  `aevalsrc=0.5*sin(2*PI*170*t)*(0.55+0.45*sin(2*PI*3.3*t))|0.5*sin(2*PI*170*t)*(0.55+0.45*sin(2*PI*3.3*t)):d=${seconds}`

// The film's own dialogue, burnt in: a line every 3.7 s, shown for 3 s, white with a black outline.
const dialogue = ['你终于回来了', '这件事你别管了', '明天我们就出发', '我不相信命运', '快走他们追上来了',
  '这封信交给将军', '今天的事谁也别说', '对不起我骗了你']

function dialogueFilters(folder: string): string {
  return dialogue.map((line, i) => {
    const file = path.join(folder, `line${i}.txt`)
    writeFileSync(file, line)
    const start = 1 + i * 3.7
    return `drawtext=fontfile=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc:textfile=${file}:fontsize=30` +
      `:fontcolor=white:borderw=2:bordercolor=black:x=(w-tw)/2:y=h-th-30:enable='between(t,${start},${start + 3})'`
  }).join(',')
}

function makeFilm(seconds: number): string {
  const folder = mkdtempSync(path.join(tmpdir(), 'mireval-clone-'))
  const file = path.join(folder, '对白影片.mp4')
  execFileSync('ffmpeg', ['-v', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=640x360:rate=25:duration=${seconds},${dialogueFilters(folder)}`,
    '-f', 'lavfi', '-i', speechLike(seconds),
    '-f', 'lavfi', '-i', `anoisesrc=d=${seconds}:c=pink:a=0.03`,
    '-filter_complex', '[1:a][2:a]amix=inputs=2:duration=shortest[a]', '-map', '0:v', '-map', '[a]',
    // A key frame every second, as the cloud's band search looks at a film by its key frames.
    '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file])
  return file
}

function secondsOf(file: string): number {
  return Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file]).toString())
}

/** One recording in the local voice library, as the backend's library file lists it. */
function seedLibrary(stack: Stack) {
  const folder = path.join(stack.workDir, 'assets', 'my')
  mkdirSync(folder, { recursive: true })
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', speechLike(9), path.join(folder, 'voice_1.wav')])
  const entry = { id: 'voice_1', name: '旧录音', file_name: 'voice_1.wav', file_path: 'assets/my/voice_1.wav', create_at: 1 }
  writeFileSync(path.join(folder, 'voices.json'), JSON.stringify([entry], null, 2))
}

/** The cloud reads the film's burnt-in lines in the background; the cutter lists what it read. */
async function waitForLines(stack: Stack, videoid: number) {
  await expect.poll(async () => {
    const detail = await stack.dev('/aigc/material/detail', { id: videoid })
    return detail.data?.scripts?.length ?? 0
  }, { timeout: 60_000 }).toBeGreaterThanOrEqual(dialogue.length - 2)
}

async function openCloneTab(stack: Stack): Promise<Locator> {
  const made = await stack.dev('/dev/narrate', {
    path: makeFilm(32), remarks: '对白影片', clip: false, target: 2, analyse: true,
    segments: [{ start: 0, end: 2, narration: '第一句解说', ost: 0 }],
  })
  expect(made.status).toBe(2)
  await waitForLines(stack, made.data.videoid)
  const { page } = stack
  const dialog = await openClipDialog(page, '对白影片')
  await dialog.getByTestId('section-voice').getByText('语音克隆', { exact: true }).click()
  const panel = dialog.getByTestId('clone-panel')
  await expect(panel.getByText('请先配置克隆语音')).toBeVisible()
  return panel
}

async function lookAtHistory(stack: Stack, config: Locator, theme: string) {
  const { page } = stack
  await config.getByTestId('clone-history-open').click()
  const history = page.getByTestId('clone-history')
  await expect(history.getByTestId('history-voice')).toHaveText(/旧录音/)
  await stack.shot(`clone-history-${theme}`)
  return history
}

async function cutByHand(page: Page, cutter: Locator) {
  await cutter.getByTestId('cutter-add').click()
  const row = cutter.getByTestId('cutter-row')
  await row.getByTestId('cutter-row-start').locator('input').fill('2')
  await row.getByTestId('cutter-row-duration').locator('input').fill('10')
  await row.getByTestId('cutter-row-extract').click()
  await expect(page.getByText('提取成功: 10.0秒')).toBeVisible({ timeout: 30_000 })
  await expect(row.getByTestId('cutter-row-extract')).toHaveText('更新')
}

/** Three script lines of about three seconds each: joined, they make a sample of 8 to 20 seconds. */
async function cutFromScript(page: Page, cutter: Locator) {
  const lines = cutter.getByTestId('cutter-line')
  // The lines are the film's own, as the cloud read them off the picture (a character may come out wrong).
  await expect(lines.first()).toContainText(/终于|回来/)
  expect(await lines.count()).toBeGreaterThanOrEqual(dialogue.length - 2)
  await cutter.getByTestId('cutter-select-all').click()
  await expect(cutter.getByTestId('cutter-select-all')).toHaveText('取消全选')
  await cutter.getByTestId('cutter-select-all').click()
  for (const i of [0, 1, 2]) await lines.nth(i).click()
  await cutter.getByTestId('cutter-batch').click()
  await expect(page.getByText('成功提取 3 个片段')).toBeVisible({ timeout: 60_000 })
  const rows = cutter.getByTestId('cutter-row')
  await expect(rows).toHaveCount(3)
  const starts = () => rows.getByTestId('cutter-row-start').locator('input').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))
  // The pieces start where the three lines were read, in the film's order.
  const read = await starts()
  expect(read.map(Number)).toEqual(read.map(Number).sort((a, b) => a - b))
  // The last piece dragged to the top is joined first.
  await rows.nth(2).locator('.drag-handle').dragTo(rows.nth(0).locator('.drag-handle'))
  await expect(page.getByText('片段顺序已更新')).toBeVisible()
  expect(await starts()).toEqual([read[2], read[0], read[1]])
}

for (const theme of ['dark', 'light'] as const) {
  test(`a sample cut from the film is cloned, chosen and handed to the creation dialog (${theme})`, async () => {
    test.setTimeout(180_000)
    const stack = await startStack({ theme, height: 1000 })
    seedLibrary(stack)
    const { page } = stack
    const panel = await openCloneTab(stack)

    await panel.getByTestId('clone-configure').click()
    const config = page.getByTestId('clone-config')
    await expect(config.getByText('暂无已克隆音色')).toBeVisible()
    await expect(config.getByText('未选择克隆音色')).toBeVisible()
    await stack.shot(`clone-config-${theme}`)
    const history = await lookAtHistory(stack, config, theme)
    if (theme === 'light') {
      await history.getByTestId('history-clone').click()
      await expect(page.getByText('克隆成功！')).toBeVisible({ timeout: 30_000 })
      await expect(config.getByTestId('cloned-voice')).toHaveText(/旧录音/)
    }
    await history.getByRole('button', { name: '关闭' }).click()

    await config.getByTestId('clone-cut').click()
    const cutter = page.getByTestId('audio-cutter')
    await expect(cutter.getByTestId('cutter-maximum')).toHaveText('最大音频长度：20秒 只能选取同一人音色')
    if (theme === 'dark') await cutByHand(page, cutter)
    else await cutFromScript(page, cutter)
    await expect(page.getByTestId('loading-modal')).toHaveCount(0)
    await stack.shot(`clone-cutter-${theme}`)
    await cutter.getByTestId('cutter-save').click()
    await expect(cutter).toBeHidden({ timeout: 30_000 })

    const sample = config.getByTestId('clone-sample')
    await expect(sample.getByText('待克隆')).toBeVisible()
    await expect(config.getByTestId('clone-submit')).toBeDisabled()
    await sample.getByTestId('clone-name').locator('input').fill(`测试音色${theme}`)
    await stack.shot(`clone-sample-${theme}`)
    await config.getByTestId('clone-submit').click()
    await expect(page.getByText('克隆成功！').last()).toBeVisible({ timeout: 30_000 })
    await expect(sample.getByText('克隆成功')).toBeVisible()
    const listed = await stack.cloud('/aigc/voice/clonelist', { page: 1, size: 20 })
    const made = listed.list.find((v: any) => v.name === `测试音色${theme}`)
    expect(made.local_path).toMatch(/temp\/audio\/[0-9a-f]{32}\.wav$/)
    // By hand: one 10-second piece handed on as it is; from the script: 2.5 + 3 + 3.5 seconds joined.
    expect(secondsOf(path.resolve(stack.workDir, made.local_path))).toBeCloseTo(theme === 'dark' ? 10 : 9, 1)

    // The fresh clone is chosen already; choosing its card in the list hands on the same voice.
    const card = config.getByTestId('cloned-voice').filter({ hasText: `测试音色${theme}` })
    await card.click()
    await expect(page.getByText(`已选择音色: 测试音色${theme}`)).toBeVisible()
    await expect(card).toHaveClass(/active/)
    await stack.shot(`clone-chosen-${theme}`)
    await config.getByTestId('clone-confirm').click()
    await expect(config).toBeHidden()
    await expect(panel.getByTestId('clone-chosen-name')).toHaveText(`测试音色${theme}`)
    await stack.shot(`clone-panel-${theme}`)
  })
}
