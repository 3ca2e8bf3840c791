// The page-wide parse queue: one material submitted at a time, each checked against a fresh reload first,
// with warnings while a submission takes unusually long.
import { reactive } from 'vue'
import type { Material } from '@/api/materials'
import { errorText } from '@/api/client'
import { formatWait, materialName, needsParse, ParseStatus } from './rules'
import type { Notify } from '@/utils/notify'

export interface ParseQueueDeps {
  /** Reloads the listed page without a spinner. */
  reload(): Promise<void>
  /** The listed material with this id after the last reload. */
  find(id: number): Material | undefined
  /** Uploads the material and submits it for parsing; rejects with the error text. */
  submit(m: Material): Promise<unknown>
  markStatus(id: number, parsestatus: number): void
  unselect(id: number): void
  notify: Notify
  sleep?: (ms: number) => Promise<void>
}

export const firstWarningMs = 600_000
export const repeatWarningMs = 10_000
const pauseBetweenMs = 500

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/** Warns once after ten minutes and then every ten seconds until stopped; never cancels anything. */
export function startLongWaitWarnings(name: string, notify: Notify): () => void {
  let repeat: ReturnType<typeof setInterval> | undefined
  let repetitions = 0
  const first = setTimeout(() => {
    notify.warning(`视频 "${name}" 正在处理中，已等待超过10分钟...`)
    repeat = setInterval(() => {
      repetitions += 1
      const waited = firstWarningMs / 1000 + (repeatWarningMs / 1000) * repetitions
      notify.warning(`视频 "${name}" 正在处理中，已等待 ${formatWait(waited)}...`)
    }, repeatWarningMs)
  }, firstWarningMs)
  return () => {
    clearTimeout(first)
    clearInterval(repeat)
  }
}

export function createParseQueue(deps: ParseQueueDeps) {
  const sleep = deps.sleep ?? wait
  const state = reactive({
    waiting: [] as Material[],
    currentId: null as number | null,
    running: false,
    batchBusy: false,
  })

  const isBusy = (id: number) => state.currentId === id || state.waiting.some((m) => m.id === id)

  function enqueue(m: Material) {
    state.waiting.push(m)
    deps.markStatus(m.id, ParseStatus.parsing)
  }

  function startWhenIdle() {
    if (!state.running) void run()
  }

  /** The card's "解析" action. */
  function parseOne(m: Material) {
    if (isBusy(m.id)) return deps.notify.warning('该视频已在队列处理中，请勿重复提交')
    if (m.parsestatus === ParseStatus.parsing) return deps.notify.warning('该视频正在解析中，请勿重复提交')
    enqueue(m)
    deps.notify.success('已将视频加入解析队列')
    startWhenIdle()
  }

  /** The toolbar's batch parse over the chosen materials. */
  function parseBatch(chosen: Material[]) {
    const candidates = chosen.filter(needsParse)
    if (candidates.length === 0) {
      return deps.notify.warning('选中的视频中没有需要解析的(已解析或解析中的视频将被跳过)')
    }
    state.batchBusy = true
    const fresh = candidates.filter((m) => !isBusy(m.id))
    if (fresh.length === 0) {
      state.batchBusy = false
      return deps.notify.warning('选中的视频已在队列处理中')
    }
    fresh.forEach(enqueue)
    deps.notify.success(`已将 ${fresh.length} 个视频加入解析队列`)
    startWhenIdle()
  }

  /** Newly imported materials when "立即解析" is on. */
  function parseImported(added: Material[]) {
    added.forEach(enqueue)
    deps.notify.success(`已将 ${added.length} 个视频加入解析队列`)
    startWhenIdle()
  }

  async function reloadQuietly() {
    try {
      await deps.reload()
    } catch (e) {
      console.error('刷新数据失败:', e)
    }
  }

  async function submit(m: Material) {
    const name = materialName(m)
    deps.markStatus(m.id, ParseStatus.parsing)
    const stopWarnings = startLongWaitWarnings(name, deps.notify)
    try {
      await deps.submit(m)
      deps.notify.success(`视频 ${name} 提交完成`)
    } catch (e) {
      deps.markStatus(m.id, ParseStatus.failed)
      deps.notify.error(`视频 ${name} 解析失败: ${errorText(e)}，已从队列移除`)
    } finally {
      stopWarnings()
    }
    deps.unselect(m.id)
    state.currentId = null
    await reloadQuietly()
    await sleep(pauseBetweenMs)
  }

  async function run() {
    if (state.running) return
    state.running = true
    try {
      while (state.waiting.length > 0) await next(state.waiting.shift()!)
      deps.notify.success('队列全部提交完成')
    } finally {
      state.running = false
      state.currentId = null
      state.batchBusy = false
    }
  }

  async function next(queued: Material) {
    // Held as current from the moment it leaves the queue, so a click meanwhile cannot queue it twice.
    state.currentId = queued.id
    await reloadQuietly()
    const listed = deps.find(queued.id)
    if (listed && !needsParse(listed)) {
      state.currentId = null
      return deps.notify.warning(`视频 ${materialName(listed)} 已解析或正在解析中，跳过`)
    }
    deps.notify.info(`正在提交: ${materialName(listed ?? queued)}`)
    if (!listed) return deps.notify.warning(`未找到视频 ${queued.id} 的信息，从队列移除`)
    await submit(listed)
  }

  return { state, isBusy, parseOne, parseBatch, parseImported, run }
}

export type ParseQueue = ReturnType<typeof createParseQueue>
