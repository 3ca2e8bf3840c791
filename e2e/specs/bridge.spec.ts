// The bridge between the page and the backend in browser mode, driven from the real page.
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import path from 'node:path'
import { expect, startStack, test } from '../support/fixtures'

type Bridge = {
  call(service: string, method: string, ...args: unknown[]): Promise<any>
  events: { on(name: string, fn: (...a: any[]) => void): void; emit(name: string, ...a: unknown[]): void }
}
declare global {
  interface Window {
    __mireval: Bridge
  }
}

test('calls resolve with JSON, failures reject with their text, bytes arrive as Base64', async () => {
  const stack = await startStack()
  const { page } = stack
  expect(await page.evaluate(() => window.__mireval.call('AppConfig', 'GetAppName'))).toBe('Mireval')
  const config = await page.evaluate(() => window.__mireval.call('AppConfig', 'GetConfig'))
  expect(config).toMatchObject({ width: 1280, height: 800, theme: 'dark' })

  const refused = await page.evaluate(() =>
    window.__mireval.call('Probe', 'Fail', '素材不存在').then(() => 'resolved', (e: Error) => e.message))
  expect(refused).toBe('素材不存在')
  const unknown = await page.evaluate(() =>
    window.__mireval.call('Core', 'NoSuchMethod').then(() => 'resolved', (e: Error) => e.message))
  expect(unknown).toContain('NoSuchMethod')

  const file = path.join(stack.workDir, 'bytes.bin')
  writeFileSync(file, Buffer.from([0, 1, 2, 250, 255, 0x4d]))
  const base64 = await page.evaluate((p) => window.__mireval.call('Core', 'ReadFile', p), file)
  expect(Buffer.from(base64, 'base64')).toEqual(Buffer.from([0, 1, 2, 250, 255, 0x4d]))
})

test('backend events reach the page and page emissions reach backend subscribers', async () => {
  const { page } = await startStack()
  const fromBackend = await page.evaluate(
    () =>
      new Promise((resolve) => {
        window.__mireval.events.on('msgEvent', (text: unknown) => resolve(text))
        void window.__mireval.call('Probe', 'Emit', 'msgEvent', '任务开始')
      }),
  )
  expect(fromBackend).toBe('任务开始')

  const echoed = await page.evaluate(
    () =>
      new Promise((resolve) => {
        window.__mireval.events.on('probeEchoed', (...data: unknown[]) => resolve(data))
        window.__mireval.events.emit('probeEcho', { id: 42 }, 'zwei')
      }),
  )
  expect(echoed).toEqual([{ id: 42 }, 'zwei'])
})

test('two clipTask emissions run their backend handlers side by side', async () => {
  const { page } = await startStack()
  const seen = await page.evaluate(
    () =>
      new Promise<number[]>((resolve) => {
        const got: number[] = []
        window.__mireval.events.on('probeClipTaskParallel', (most: number) => {
          got.push(most)
          if (got.length === 2) resolve(got)
        })
        window.__mireval.events.emit('clipTask', { id: 900001, speek: false })
        window.__mireval.events.emit('clipTask', { id: 900002, speek: false })
      }),
  )
  expect(seen).toEqual([2, 2])
})

test('a push message from the cloud reaches the page', async () => {
  const stack = await startStack()
  await stack.page.evaluate(() => {
    const w = window as any
    w.__alerts = []
    window.__mireval.events.on('alertEvent', (data: unknown) => w.__alerts.push(data))
  })
  // The push channel connects from the page-loaded hook, a moment after the page is up.
  await expect
    .poll(async () => {
      await stack.dev('/dev/push', { type: 'alertEvent', data: { content: '系统通知' } })
      return stack.page.evaluate(() => (window as any).__alerts.length)
    }, { timeout: 20_000, intervals: [300] })
    .toBeGreaterThan(0)
  expect(await stack.page.evaluate(() => (window as any).__alerts[0])).toEqual({ content: '系统通知' })
})

test('open-file dialogs answer from the test dialog file', async () => {
  const stack = await startStack({ dialogFiles: ['/tmp/a.mp4', '/tmp/b.mp4'] })
  const { page } = stack
  expect(await page.evaluate(() => window.__mireval.call('Core', 'OpenMultipleFilesDialog', { Filters: [] })))
    .toEqual(['/tmp/a.mp4', '/tmp/b.mp4'])
  expect(await page.evaluate(() => window.__mireval.call('Core', 'OpenFileDialog', {}))).toBe('/tmp/a.mp4')
  await stack.setDialogFiles([])
  expect(await page.evaluate(() => window.__mireval.call('Core', 'OpenFileDialog', {}))).toBe('')
})

test('a page from another origin cannot open the bridge', async () => {
  const stack = await startStack()
  const appUrl = stack.page.url()
  const other = await stack.page.context().newPage()
  await other.goto('about:blank')
  const outcome = await other.evaluate(
    (url) =>
      new Promise((resolve) => {
        const ws = new WebSocket(url.replace(/^http/, 'ws') + 'bridge')
        ws.onopen = () => resolve('open')
        ws.onerror = () => resolve('refused')
      }),
    appUrl,
  )
  expect(outcome).toBe('refused')
})

test('a local video plays in the page through the resource server', async () => {
  const stack = await startStack()
  const video = path.join(stack.workDir, 'clip.mp4')
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'testsrc2=size=160x120:rate=10:duration=2', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', video])
  const played = await stack.page.evaluate(async (file) => {
    const v = document.createElement('video')
    v.muted = true
    v.src = 'http://127.0.0.1:31321/file?file=' + encodeURIComponent(file)
    document.body.appendChild(v)
    await v.play()
    await new Promise((r) => v.addEventListener('timeupdate', () => v.currentTime > 0 && r(null)))
    return { width: v.videoWidth, height: v.videoHeight, time: v.currentTime, error: v.error?.code ?? 0 }
  }, video)
  expect(played).toMatchObject({ width: 160, height: 120, error: 0 })
  expect(played.time).toBeGreaterThan(0)
})
