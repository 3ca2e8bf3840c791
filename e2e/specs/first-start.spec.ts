// A person who has only the program: no cloud configured, nothing started by hand. The program starts
// its own cloud beside itself; the person registers (the code is shown on the screen, as there is no SMS
// service), logs in, imports a film and gets a narrated video.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { chromium, type Browser, type Page } from '@playwright/test'
import { importParsed, keepSubtitlesUnblurred, openClipDialog } from '../support/clipDialog'
import { artifactsDir, buildDir, chromiumArgs, chromiumPath, expect, test } from '../support/fixtures'
import { makeSubtitledFilm } from '../support/media'
import { Child } from '../support/processes'

test.use({ actionTimeout: 30_000 })

const PHONE = '13612345678'
const PASSWORD = 'first-hour-1'

async function fill(page: Page, testId: string, value: string) {
  await page.getByTestId(testId).locator('input').fill(value)
}

/**
 * Finds the hole as a person does, by eye: the hole is the tile's own picture at a third of its
 * brightness, so the place where three times the background best matches the tile is where it goes.
 */
async function holeOffset(page: Page): Promise<number> {
  return page.getByTestId('captcha-puzzle').evaluate((puzzle) => {
    const pixels = (img: HTMLImageElement) => {
      const canvas = document.createElement('canvas')
      canvas.width = img.naturalWidth
      canvas.height = img.naturalHeight
      const context = canvas.getContext('2d')!
      context.drawImage(img, 0, 0)
      return context.getImageData(0, 0, canvas.width, canvas.height)
    }
    const images = [...puzzle.querySelectorAll('img')].sort((a, b) => b.naturalWidth - a.naturalWidth)
    const [back, tile] = [pixels(images[0]), pixels(images[1])]
    let best = { x: 0, cost: Infinity }
    for (let y = 0; y + tile.height <= back.height; y++) {
      for (let x = 0; x + tile.width <= back.width; x++) {
        let cost = 0
        for (let ty = 4; ty < tile.height - 4 && cost < best.cost; ty += 2) {
          for (let tx = 4; tx < tile.width - 4; tx += 2) {
            const t = (ty * tile.width + tx) * 4
            const b = ((y + ty) * back.width + x + tx) * 4
            for (let c = 0; c < 3; c++) cost += Math.abs(3 * back.data[b + c] - tile.data[t + c])
          }
        }
        if (cost < best.cost) best = { x, cost }
      }
    }
    return best.x
  })
}

async function solveCaptcha(page: Page) {
  const puzzle = page.getByTestId('captcha-puzzle')
  await expect(puzzle.locator('img').nth(1)).toBeVisible()
  await expect.poll(() => puzzle.locator('img').evaluateAll((imgs) =>
    imgs.every((img) => (img as HTMLImageElement).complete && (img as HTMLImageElement).naturalWidth > 0))).toBe(true)
  const x = await holeOffset(page)
  await page.getByTestId('captcha-handle').hover()
  const handle = (await page.getByTestId('captcha-handle').boundingBox())!
  const y = handle.y + handle.height / 2
  await page.mouse.move(handle.x + 5, y)
  await page.mouse.down()
  await page.mouse.move(handle.x + 5 + x, y, { steps: 8 })
  await page.mouse.up()
}

async function register(page: Page) {
  const dialog = page.getByTestId('login-dialog')
  await expect(page.getByText('请先登录')).toBeVisible()
  await dialog.getByText('注册账号').click()
  await fill(page, 'register-acc', PHONE)
  await dialog.getByTestId('sms-button').click()
  await solveCaptcha(page)
  const shown = page.getByText(/验证码已发送（本机云服务）：\d{6}/)
  await expect(shown).toBeVisible()
  const code = (await shown.textContent())!.match(/(\d{6})/)![1]
  await fill(page, 'register-code', code)
  await fill(page, 'register-pass', PASSWORD)
  await fill(page, 'register-confirm', PASSWORD)
  await dialog.getByTestId('register-agree').click()
  await dialog.getByTestId('register-submit').click()
  await expect(page.getByText('注册成功，请登录')).toBeVisible()
  await fill(page, 'login-pass', PASSWORD)
  await dialog.getByTestId('login-submit').click()
  await expect(page.getByTestId('account-phone')).toHaveText(PHONE)
}

test('with no cloud configured, a new person registers, imports a film and gets a narrated video', async () => {
  test.setTimeout(480_000)
  const root = mkdtempSync(path.join(tmpdir(), 'mireval-first-'))
  const [home, workDir] = [path.join(root, 'home'), path.join(root, 'work')]
  for (const dir of [home, workDir]) mkdirSync(dir, { recursive: true })
  const film = makeSubtitledFilm({ name: '第一部影片', seconds: 16, folder: root })
  const dialogFile = path.join(root, 'dialog-files.txt')
  writeFileSync(dialogFile, film)
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, XDG_CACHE_HOME: '', MIREVAL_TEST_DIALOG_FILE: dialogFile }
  delete env.MIREVAL_API_URL
  delete env.MIREVAL_WS_URL
  const app = new Child('mireval', path.join(buildDir, 'mireval'), ['--browser=0'],
    { cwd: workDir, env, logFile: path.join(root, 'mireval.log') })
  let browser: Browser | undefined
  try {
    const appUrl = (await app.waitFor(/browser mode: (http:\/\/127\.0\.0\.1:\d+\/\S*)/, 60_000))[1]
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs, headless: true })
    const page = await (await browser.newContext({ viewport: { width: 1280, height: 900 } })).newPage()
    await page.goto(appUrl)
    await register(page)

    await importParsed(page, '第一部影片')

    const dialog = await openClipDialog(page, '第一部影片', { reload: false })
    await dialog.getByTestId('clip-submit').click()
    await keepSubtitlesUnblurred(page)
    await expect(page.getByText('成功提交 1 个视频')).toBeVisible()
    await page.keyboard.press('Escape')
    await page.locator('.n-tabs-tab', { hasText: '剪辑列表' }).click()
    const card = page.locator('.clip-list .task-card').first()
    await expect(card).toHaveAttribute('data-status', 'SUCCESS', { timeout: 300_000 })
    const video = card.locator('video')
    await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.readyState), { timeout: 30_000 }).toBeGreaterThan(0)
    mkdirSync(artifactsDir, { recursive: true })
    await page.screenshot({ path: path.join(artifactsDir, 'first-start-finished.png'), fullPage: true })
  } catch (e) {
    throw new Error(`${e instanceof Error ? e.message : e}\n----- mireval -----\n${app.log}`)
  } finally {
    await browser?.close().catch(() => {})
    await app.stop()
    rmSync(root, { recursive: true, force: true })
  }
})
