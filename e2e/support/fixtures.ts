// One test stack: the cloud and Mireval in browser mode, each in throw-away folders, and
// headless Chromium (Debian's /usr/bin/chromium) on the page. Import `test` from here (not from
// @playwright/test): it stops stacks a test left running and prints their logs when the test failed.
import { test as base, chromium, type Browser, type Page } from '@playwright/test'
import { createHash } from 'node:crypto'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { Child } from './processes'

export { expect } from '@playwright/test'

export const repoRoot = path.resolve(__dirname, '../..')
export const buildDir = path.resolve(repoRoot, process.env.BUILD_DIR ?? 'build')
// Several page developers can share one build's binaries and still keep their screenshots apart.
export const artifactsDir = process.env.MIREVAL_E2E_ARTIFACTS ?? path.join(buildDir, 'e2e-artifacts')
export const chromiumPath = process.env.MIREVAL_CHROMIUM ?? '/usr/bin/chromium'
export const chromiumArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--autoplay-policy=no-user-gesture-required',
]

export interface StackOptions {
  theme?: 'dark' | 'light'
  width?: number
  height?: number
  concurrency?: number
  /** Default true: the seeded account's token is stored before Mireval starts. */
  loggedIn?: boolean
  /** What the open-file dialogs answer (see setDialogFiles). */
  dialogFiles?: string[]
}

export interface Stack {
  page: Page
  cloudUrl: string
  workDir: string
  account: string
  password: string
  /** POST to the cloud as the seeded account; returns the envelope. */
  cloud(path: string, body?: unknown): Promise<any>
  /** The cloud's /dev/... test paths, as the seeded account. */
  dev(path: string, body?: unknown): Promise<any>
  /** Full-page PNG into build/e2e-artifacts/<name>.png; returns the path. */
  shot(name: string): Promise<string>
  /** Every later open-file dialog answers these paths (an empty list: cancelled). */
  setDialogFiles(paths: string[]): Promise<void>
  stop(): Promise<void>
  /** The app's and the cloud's console output so far. */
  logs(): string
}

const ACCOUNT = '13800000000'
const PASSWORD = 'e2e-pass-1'

const live = new Set<Stack>()
const startedThisTest: Stack[] = []

function md5(text: string): string {
  return createHash('md5').update(text).digest('hex')
}

async function postJson(url: string, body: unknown, token?: string): Promise<any> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' }
  if (token) headers.Authorization = token
  const res = await fetch(url, { method: 'POST', headers, body: JSON.stringify(body ?? {}) })
  const text = await res.text()
  try {
    return JSON.parse(text)
  } catch {
    throw new Error(`${url}: HTTP ${res.status}, not JSON: ${text.slice(0, 200)}`)
  }
}

function writeConfig(workDir: string, o: StackOptions): void {
  mkdirSync(path.join(workDir, 'zv'), { recursive: true })
  const lines = [
    `width: ${o.width ?? 1280}`,
    `height: ${o.height ?? 800}`,
    `theme: ${o.theme ?? 'dark'}`,
    `concurrency: ${o.concurrency ?? 1}`,
  ]
  writeFileSync(path.join(workDir, 'zv', 'config.yaml'), lines.join('\n') + '\n')
}

export async function startStack(options: StackOptions = {}): Promise<Stack> {
  const root = mkdtempSync(path.join(tmpdir(), 'mireval-e2e-'))
  const home = path.join(root, 'home')
  const workDir = path.join(root, 'work')
  const cloudData = path.join(root, 'cloud')
  for (const dir of [home, workDir, cloudData]) mkdirSync(dir, { recursive: true })
  writeConfig(workDir, options)
  const dialogFile = path.join(root, 'dialog-files.txt')
  writeFileSync(dialogFile, (options.dialogFiles ?? []).join('\n'))

  const children: Child[] = []
  let browser: Browser | undefined
  const cleanup = async () => {
    await browser?.close().catch(() => {})
    for (const c of children.reverse()) await c.stop()
    rmSync(root, { recursive: true, force: true })
  }
  const logs = () => children.map((c) => `----- ${c.name} -----\n${c.log}`).join('\n')

  try {
    const baseEnv = { ...process.env, HOME: home, XDG_CACHE_HOME: '' }
    const cloud = new Child('cloud', path.join(buildDir, 'mireval-cloud'),
      ['--port', '0', '--data', cloudData, '--account', ACCOUNT, '--password', PASSWORD, '--dev-api'],
      { cwd: root, env: baseEnv, logFile: path.join(root, 'cloud.log') })
    children.push(cloud)
    const cloudUrl = (await cloud.waitFor(/listening on (http:\/\/127\.0\.0\.1:\d+)/))[1]

    let token = ''
    const login = async () => {
      const answer = await postJson(`${cloudUrl}/user/login`, { acc: ACCOUNT, pass: md5(PASSWORD) })
      if (answer.status !== 2) throw new Error(`cloud login failed: ${JSON.stringify(answer)}`)
      return String(answer.data.token)
    }
    token = await login()
    if (options.loggedIn ?? true) {
      mkdirSync(path.join(home, '.cache', 'zuvo'), { recursive: true })
      writeFileSync(path.join(home, '.cache', 'zuvo', 'ZUVOENV.ENV'), token, { mode: 0o600 })
    }

    const app = new Child('mireval', path.join(buildDir, 'mireval'), ['--browser=0'], {
      cwd: workDir,
      env: {
        ...baseEnv,
        MIREVAL_API_URL: cloudUrl,
        MIREVAL_WS_URL: `${cloudUrl.replace(/^http/, 'ws')}/ws`,
        MIREVAL_TEST_DIALOG_FILE: dialogFile,
        MIREVAL_TEST_PROBES: '1',
      },
      logFile: path.join(root, 'mireval.log'),
    })
    children.push(app)
    const appUrl = (await app.waitFor(/browser mode: (http:\/\/127\.0\.0\.1:\d+\/\S*)/))[1]

    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs, headless: true })
    const context = await browser.newContext({ viewport: { width: options.width ?? 1280, height: options.height ?? 800 } })
    const page = await context.newPage()
    await page.goto(appUrl)
    await page.waitForFunction(() => (window as any).__mireval !== undefined)
    await page.evaluate(() => (window as any).__mireval.call('AppConfig', 'GetVersion'))

    const stack: Stack = {
      page,
      cloudUrl,
      workDir,
      account: ACCOUNT,
      password: PASSWORD,
      cloud: (p, body) => postJson(cloudUrl + p, body, token),
      dev: (p, body) => postJson(cloudUrl + p, body, token),
      async shot(name) {
        mkdirSync(artifactsDir, { recursive: true })
        const file = path.join(artifactsDir, `${name}.png`)
        await page.screenshot({ path: file, fullPage: true })
        return file
      },
      async setDialogFiles(paths) {
        writeFileSync(dialogFile, paths.join('\n'))
      },
      async stop() {
        live.delete(stack)
        await cleanup()
      },
      logs,
    }
    live.add(stack)
    startedThisTest.push(stack)
    return stack
  } catch (e) {
    const text = logs()
    await cleanup()
    throw new Error(`${e instanceof Error ? e.message : e}\n${text}`)
  }
}

/** Playwright's test, with stacks stopped after each test and their logs printed when it failed. */
export const test = base.extend<{ stackGuard: void }>({
  stackGuard: [
    async ({}, use, testInfo) => {
      await use()
      const failed = testInfo.status !== testInfo.expectedStatus
      for (const stack of [...live]) await stack.stop()
      const started = startedThisTest.splice(0)
      if (!failed) return
      for (const stack of started) {
        console.log(`\n===== logs of a stack of "${testInfo.title}" =====\n${stack.logs()}`)
        await testInfo.attach('stack-logs', { body: stack.logs(), contentType: 'text/plain' })
      }
    },
    { auto: true },
  ],
})
