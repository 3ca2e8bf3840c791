import { describe, expect, it, vi } from 'vitest'
import type { Resp } from '@/bridge'
import { newCutRow } from './cutList'
import { recordNotify } from '@/utils/notifyForTests'
import { useAudioCutter, type CutterDeps } from './useAudioCutter'

const lines = [
  { start: '00:00:01,000', end: '00:00:13,000', text: '第一句' },
  { start: '00:00:20,000', end: '00:00:30,000', text: '第二句' },
  { start: '00:00:40,000', end: '00:00:43,500', text: '第三句' },
]

function cutter(overrides: Partial<CutterDeps> = {}, detail: Resp = { status: 2, msg: '', data: { scripts: lines } }) {
  const { said, notify } = recordNotify()
  let n = 0
  const deps: CutterDeps = {
    extract: vi.fn(async (_video: string, start: number, length: number) => `/t/a${++n}_${start}_${length}.wav`),
    merge: vi.fn(async () => '/t/merged.wav'),
    deleteFile: vi.fn(async () => null),
    materialDetail: vi.fn(async () => detail),
    measure: vi.fn(async (path: string) => Number(path.split('_')[2].replace('.wav', ''))),
    notify,
    ...overrides,
  }
  return { c: useAudioCutter(deps), deps, said }
}

describe('useAudioCutter: opening', () => {
  it('should load the material script lines and keep the maximum, 20 when none is given', async () => {
    const { c, deps } = cutter()
    await c.open(0, '/v/film.mp4', 7)
    expect(deps.materialDetail).toHaveBeenCalledWith(7)
    expect(c.state.maximum).toBe(20)
    expect(c.state.lines[0]).toMatchObject({
      start: 1, end: 13, duration: 12, timestamp: '00:00:01,000-00:00:13,000', speech: '第一句', selected: false,
    })
    expect(c.state.lines).toHaveLength(3)
  })

  // The request layer has shown a refusal already; the cutter adds nothing of its own.
  it.each<[string, Resp]>([
    ['no scripts', { status: 2, msg: '', data: { scripts: [] } }],
    ['a refusal', { status: 1, msg: '素材不存在' }],
  ])('should leave the script list empty and say nothing more on %s', async (_case, answer) => {
    const { c, said } = cutter({ materialDetail: async () => answer })
    await c.open(15, '/v/film.mp4', 3)
    expect(c.state.lines).toEqual([])
    expect(said).toEqual([])
  })

  it('should ask nothing of the cloud without a material, and start over on every open', async () => {
    const { c, deps } = cutter()
    await c.open(20, '/v/a.mp4', 5)
    c.addRow()
    await c.open(20, '/v/b.mp4', 0)
    expect(deps.materialDetail).toHaveBeenCalledTimes(1)
    expect(c.state).toMatchObject({ rows: [], lines: [], videoPath: '/v/b.mp4' })
  })
})

describe('useAudioCutter: extraction', () => {
  it('should refuse a batch whose lines exceed the maximum (12 + 10 s against 20 s)', async () => {
    const { c, deps, said } = cutter()
    await c.open(20, '/v/film.mp4', 1)
    c.state.lines[0].selected = true
    c.state.lines[1].selected = true
    await c.extractSelected()
    expect(said).toEqual(['error 所选片段总时长(22.0秒)超过最大限制(20秒)'])
    expect(deps.extract).not.toHaveBeenCalled()
  })

  it('should replace the cut list with the selected lines in order, deleting the old pieces', async () => {
    const { c, deps, said } = cutter()
    await c.open(20, '/v/film.mp4', 1)
    c.state.rows.push(newCutRow({ outpath: '/t/old.wav' }))
    c.toggleAll()
    c.state.lines[0].selected = false
    await c.extractSelected()
    expect(deps.deleteFile).toHaveBeenCalledWith('/t/old.wav')
    expect(deps.extract).toHaveBeenNthCalledWith(1, '/v/film.mp4', 20, 10)
    expect(deps.extract).toHaveBeenNthCalledWith(2, '/v/film.mp4', 40, 3.5)
    expect(c.state.rows.map((r) => [r.start, r.duration, r.narration])).toEqual([[20, 10, '第二句'], [40, 3.5, '第三句']])
    expect(said).toEqual(['success 成功提取 2 个片段'])
  })

  it('should warn when nothing is selected, and toggle all lines', async () => {
    const { c, said } = cutter()
    await c.open(20, '/v/film.mp4', 1)
    await c.extractSelected()
    expect(said).toEqual(['warning 请选择要提取的台词片段'])
    c.toggleAll()
    expect(c.allSelected.value).toBe(true)
    c.toggleAll()
    expect(c.selectedLines.value).toEqual([])
  })

  it.each<[string, number | null, number | null, string]>([
    ['no start', null, 5, 'warning 请输入有效的开始时间'],
    ['a zero duration', 0, 0, 'warning 请输入有效的时长，必须大于0'],
    ['no duration', 3, null, 'warning 请输入有效的时长，必须大于0'],
  ])('should refuse a row with %s', async (_case, start, duration, want) => {
    const { c, deps, said } = cutter()
    await c.open(20, '/v/film.mp4', 0)
    c.state.rows.push(newCutRow({ start, duration }))
    await c.extractRow(0)
    expect(said).toEqual([want])
    expect(deps.extract).not.toHaveBeenCalled()
  })

  it('should extract a row from 0 rounded to milliseconds, and delete the old piece on update', async () => {
    const { c, deps, said } = cutter()
    await c.open(20, '/v/film.mp4', 0)
    c.state.rows.push(newCutRow({ start: 0, duration: 9.12345 }))
    await c.extractRow(0)
    expect(deps.extract).toHaveBeenCalledWith('/v/film.mp4', 0, 9.123)
    expect(said).toEqual(['info 提取片段: 0秒 到 9.123秒，总时长 9.1秒', 'success 提取成功: 9.1秒'])
    const first = c.state.rows[0].outpath
    c.state.rows[0].start = 61
    await c.extractRow(0)
    expect(deps.deleteFile).toHaveBeenCalledWith(first)
    expect(c.state.rows[0].outpath).not.toBe(first)
  })

  it('should leave a row without a file when extraction fails, and say why', async () => {
    const { c, said } = cutter({ extract: async () => Promise.reject(new Error('提取音频失败: 坏文件')) })
    await c.open(20, '/v/film.mp4', 0)
    c.addRow()
    await c.extractRow(0)
    expect(c.state.rows[0].outpath).toBe('')
    expect(said.at(-1)).toBe('error 提取失败: 提取音频失败: 坏文件')
  })

  it('should delete a row with its file, and refuse a row that is not there', async () => {
    const { c, deps, said } = cutter()
    await c.open(20, '/v/film.mp4', 0)
    c.state.rows.push(newCutRow({ outpath: '/t/x.wav' }))
    await c.deleteRow(3)
    expect(said).toEqual(['error 选择有误'])
    await c.deleteRow(0)
    expect(deps.deleteFile).toHaveBeenCalledWith('/t/x.wav')
    expect(c.state.rows).toEqual([])
  })
})

describe('useAudioCutter: saving', () => {
  async function withRows(rows: [number, string][], overrides: Partial<CutterDeps> = {}, maximum = 20) {
    const t = cutter(overrides)
    await t.c.open(maximum, '/v/film.mp4', 0)
    for (const [duration, narration] of rows) {
      t.c.state.rows.push(newCutRow({ duration, narration, outpath: `/t/p_0_${duration}.wav` }))
    }
    return t
  }

  it('should hand one 9-second piece on unmerged', async () => {
    const { c, deps } = await withRows([[9, '一句话']])
    expect(await c.save()).toEqual({ path: '/t/p_0_9.wav', narration: '一句话' })
    expect(deps.merge).not.toHaveBeenCalled()
  })

  it('should join several pieces in row order and their narration with single blanks', async () => {
    const { c, deps } = await withRows([[6, '甲'], [3, ''], [4, '乙']])
    const [a, b, d] = c.state.rows
    c.state.rows.splice(0, 3, d, a, b)
    expect(await c.save()).toEqual({ path: '/t/merged.wav', narration: '乙 甲' })
    expect(deps.merge).toHaveBeenCalledWith(['/t/p_0_4.wav', '/t/p_0_6.wav', '/t/p_0_3.wav'])
  })

  it.each<[string, [number, string][], number, string]>([
    ['5 + 2 s as too short, the total without a decimal', [[5, ''], [2, '']], 20, 'warning 音频总时长7秒，不能少于8秒'],
    ['a total over the maximum', [[12, ''], [9.5, '']], 20, 'warning 音频总时长21.5秒，超过最大限制20秒'],
  ])('should refuse %s', async (_case, rows, maximum, want) => {
    const { c, deps, said } = await withRows(rows, {}, maximum)
    expect(await c.save()).toBeNull()
    expect(said).toEqual([want])
    expect(deps.merge).not.toHaveBeenCalled()
  })

  it('should count the row duration of a piece that cannot be measured', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const measure = vi.fn(async (p: string) => (p.endsWith('_5.wav') ? Promise.reject(new Error('x')) : 2))
    const { c, said } = await withRows([[4, ''], [5, '']], { measure })
    expect(await c.save()).toBeNull()
    expect(said).toEqual(['warning 音频总时长7秒，不能少于8秒'])
    expect(warn).toHaveBeenCalledWith('无法获取第2个音频的时长:', expect.any(Error))
    warn.mockRestore()
  })

  it('should use the row durations when nothing measured is longer than 0', async () => {
    const { c } = await withRows([[9, '']], { measure: async () => 0 })
    expect(await c.save()).toEqual({ path: '/t/p_0_9.wav', narration: '' })
  })

  it('should say what is missing before measuring anything', async () => {
    const { c, said } = cutter()
    await c.open(20, '/v/film.mp4', 0)
    expect(await c.save()).toBeNull()
    c.addRow()
    expect(await c.save()).toBeNull()
    expect(said).toEqual(['warning 请至少提取一个音频片段', 'warning 请先提取音频片段'])
  })

  it('should keep the dialog state when the merge fails', async () => {
    const merge = async () => Promise.reject(new Error('合并音频失败: 坏'))
    const { c, said } = await withRows([[5, ''], [5, '']], { merge })
    expect(await c.save()).toBeNull()
    expect(said).toEqual(['error 合并音频失败: 坏'])
    expect(c.state.rows).toHaveLength(2)
  })
})
