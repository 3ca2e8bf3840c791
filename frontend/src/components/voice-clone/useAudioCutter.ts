// The audio cutter's state and flows: the material's script lines, the cut list and the saved sample.
// Backend calls, cloud calls and duration measuring come in as dependencies so the rules can be tested.
import { computed, reactive } from 'vue'
import { errorText } from '@/api/client'
import type { Resp } from '@/bridge'
import {
  batchRefusal, defaultMaximumSeconds, lineRange, narrationOf, newCutRow, sampleTotal, saveRefusal, scriptLinesFrom,
  type CutRow, type RawScriptLine, type ScriptLine,
} from './cutList'
import type { Notify } from '@/utils/notify'
import { formatDuration, round3 } from '@/utils/timeText'

export interface CutterDeps {
  extract(video: string, start: number, length: number): Promise<string>
  merge(paths: string[]): Promise<string>
  deleteFile(path: string): Promise<unknown>
  materialDetail(id: number): Promise<Resp>
  /** The real duration of an extracted file, in seconds; rejects when it cannot be read. */
  measure(path: string): Promise<number>
  notify: Notify
}

export interface SavedSample {
  path: string
  narration: string
}

export function useAudioCutter(deps: CutterDeps) {
  const { notify } = deps
  const state = reactive({
    maximum: defaultMaximumSeconds,
    videoPath: '',
    rows: [] as CutRow[],
    lines: [] as ScriptLine[],
    busy: false,
    busyMsg: '',
  })
  const allSelected = computed(() => state.lines.length > 0 && state.lines.every((l) => l.selected))
  const selectedLines = computed(() => state.lines.filter((l) => l.selected))

  async function busyWhile<T>(msg: string, work: () => Promise<T>): Promise<T> {
    state.busy = true
    state.busyMsg = msg
    try {
      return await work()
    } finally {
      state.busy = false
    }
  }

  async function loadScripts(materialId: number) {
    const answer = await deps.materialDetail(materialId)
    if (answer.status !== 2) return
    const scripts = answer.data?.scripts as RawScriptLine[] | undefined
    if (Array.isArray(scripts) && scripts.length > 0) state.lines = scriptLinesFrom(scripts)
  }

  async function open(maximum: number, videoPath: string, materialId: number) {
    state.rows = []
    state.lines = []
    state.maximum = maximum > 0 ? maximum : defaultMaximumSeconds
    state.videoPath = videoPath
    if (materialId > 0) await loadScripts(materialId)
  }

  function toggle(line: ScriptLine) {
    line.selected = !line.selected
  }

  function toggleAll() {
    const select = !allSelected.value
    for (const line of state.lines) line.selected = select
  }

  /** A new row holding the line's extracted sound, or null after telling the user why not. */
  async function cutLine(line: ScriptLine): Promise<CutRow | null> {
    const range = lineRange(line)
    if (range.length <= 0) {
      notify.error('时间段无效')
      return null
    }
    try {
      const outpath = await deps.extract(state.videoPath, range.start, range.length)
      return newCutRow({ start: range.start, duration: range.length, outpath, narration: line.speech })
    } catch (e) {
      notify.error(`提取失败: ${errorText(e)}`)
      return null
    }
  }

  async function extractLine(line: ScriptLine) {
    const row = await busyWhile('正在提取音频...', () => cutLine(line))
    if (!row) return
    state.rows.push(row)
    notify.success('提取成功')
  }

  async function extractSelected() {
    const chosen = selectedLines.value
    if (chosen.length === 0) return notify.warning('请选择要提取的台词片段')
    const refusal = batchRefusal(chosen, state.maximum)
    if (refusal) return notify.error(refusal)
    await busyWhile('正在批量提取音频...', async () => {
      for (const row of state.rows) if (row.outpath) await deps.deleteFile(row.outpath).catch(() => {})
      state.rows = []
      for (const line of chosen) {
        const row = await cutLine(line)
        if (row) state.rows.push(row)
      }
    })
    notify.success(`成功提取 ${state.rows.length} 个片段`)
  }

  async function extractRow(index: number) {
    const row = state.rows[index]
    if (!row) return
    if (row.start === null || row.start === undefined || !Number.isFinite(row.start) || row.start < 0) {
      return notify.warning('请输入有效的开始时间')
    }
    if (row.duration === null || row.duration === undefined || !(row.duration > 0)) {
      return notify.warning('请输入有效的时长，必须大于0')
    }
    const start = round3(row.start)
    const duration = round3(row.duration)
    notify.info(`提取片段: ${start}秒 到 ${round3(start + duration)}秒，总时长 ${formatDuration(duration)}`)
    try {
      const outpath = await busyWhile('正在提取音频...', () => deps.extract(state.videoPath, start, duration))
      // A re-extraction replaces the row's sound; the old piece would otherwise stay in temp/ for good.
      if (row.outpath && row.outpath !== outpath) await deps.deleteFile(row.outpath).catch(() => {})
      Object.assign(row, { start, duration, outpath })
      notify.success(`提取成功: ${formatDuration(duration)}`)
    } catch (e) {
      notify.error(`提取失败: ${errorText(e)}`)
    }
  }

  function addRow() {
    state.rows.push(newCutRow())
  }

  async function deleteRow(index: number) {
    const row = state.rows[index]
    if (!row) return notify.error('选择有误')
    if (row.outpath) await deps.deleteFile(row.outpath).catch(() => {})
    state.rows.splice(index, 1)
  }

  async function measureAll(done: CutRow[]): Promise<number[]> {
    return Promise.all(
      done.map((row) =>
        deps.measure(row.outpath).catch((e) => {
          console.warn(`无法获取第${state.rows.indexOf(row) + 1}个音频的时长:`, e)
          return row.duration ?? 0
        }),
      ),
    )
  }

  /** The sample to hand on (one piece unchanged, several joined in row order), or null when refused. */
  async function save(): Promise<SavedSample | null> {
    if (state.rows.length === 0) {
      notify.warning('请至少提取一个音频片段')
      return null
    }
    const done = state.rows.filter((r) => r.outpath)
    if (done.length === 0) {
      notify.warning('请先提取音频片段')
      return null
    }
    const refusal = saveRefusal(sampleTotal(await measureAll(done), done), state.maximum)
    if (refusal) {
      notify.warning(refusal)
      return null
    }
    const narration = narrationOf(done)
    if (done.length === 1) return { path: done[0].outpath, narration }
    try {
      const path = await busyWhile('正在合并音频...', () => deps.merge(done.map((r) => r.outpath)))
      return { path, narration }
    } catch (e) {
      notify.error(errorText(e))
      return null
    }
  }

  return {
    state, allSelected, selectedLines, open, toggle, toggleAll, extractLine, extractSelected, extractRow, addRow, deleteRow, save,
  }
}
