import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Material } from '@/api/materials'
import { createParseQueue, firstWarningMs, repeatWarningMs, startLongWaitWarnings, type ParseQueueDeps } from './parseQueue'
import { recordNotify as recorder } from '@/utils/notifyForTests'

const material = (id: number, parsestatus = 0): Material => ({
  id, path: `/v/m${id}.mp4`, remarks: '', parsestatus, parsedata: `pd${id}`, status: 0,
})

/** A listed page that the cloud may change between reloads, and a record of every submission. */
function fixture(page: Material[], submit: (m: Material) => Promise<unknown> = async () => undefined) {
  const { said, notify } = recorder()
  let cloud = page.map((m) => ({ ...m }))
  let listed: Material[] = []
  const submitted: number[] = []
  const marks: [number, number][] = []
  const unselected: number[] = []
  const deps: ParseQueueDeps = {
    reload: async () => void (listed = cloud.map((m) => ({ ...m }))),
    find: (id) => listed.find((m) => m.id === id),
    submit: (m) => (submitted.push(m.id), submit(m)),
    markStatus: (id, s) => marks.push([id, s]),
    unselect: (id) => unselected.push(id),
    notify,
    sleep: async () => undefined,
  }
  const queue = createParseQueue(deps)
  const setCloud = (next: Material[]) => (cloud = next)
  return { queue, said, submitted, marks, unselected, setCloud }
}

async function idle(queue: ReturnType<typeof createParseQueue>) {
  await vi.waitFor(() => expect(queue.state.running).toBe(false))
}

describe('parse queue', () => {
  it('should submit queued materials one at a time in order and report each', async () => {
    const f = fixture([material(1), material(2), material(3)])
    f.queue.parseBatch([material(1), material(2), material(3)])
    await idle(f.queue)
    expect(f.submitted).toEqual([1, 2, 3])
    expect(f.unselected).toEqual([1, 2, 3])
    expect(f.said).toEqual([
      'success 已将 3 个视频加入解析队列',
      'info 正在提交: m1.mp4', 'success 视频 m1.mp4 提交完成',
      'info 正在提交: m2.mp4', 'success 视频 m2.mp4 提交完成',
      'info 正在提交: m3.mp4', 'success 视频 m3.mp4 提交完成',
      'success 队列全部提交完成',
    ])
    expect(f.queue.state).toMatchObject({ running: false, currentId: null, batchBusy: false, waiting: [] })
  })

  it('should skip what the fresh reload shows parsing or parsed, and drop what is no longer listed', async () => {
    const f = fixture([material(1), material(2, 2), material(4)])
    f.setCloud([material(1, 1), material(2, 2), material(4)])
    f.queue.parseOne(material(1))
    f.queue.parseOne(material(3))
    f.queue.parseOne(material(4))
    await idle(f.queue)
    expect(f.submitted).toEqual([4])
    expect(f.said).toContain('warning 视频 m1.mp4 已解析或正在解析中，跳过')
    expect(f.said).toContain('info 正在提交: m3.mp4')
    expect(f.said).toContain('warning 未找到视频 3 的信息，从队列移除')
  })

  it('should mark a failed submission on its card and go on with the next', async () => {
    const f = fixture([material(1), material(2)], async (m) => {
      if (m.id === 1) throw new Error('上一条未解析完成')
    })
    f.queue.parseBatch([material(1), material(2)])
    await idle(f.queue)
    expect(f.submitted).toEqual([1, 2])
    expect(f.marks).toContainEqual([1, 3])
    expect(f.said).toContain('error 视频 m1.mp4 解析失败: 上一条未解析完成，已从队列移除')
    expect(f.said).toContain('success 视频 m2.mp4 提交完成')
  })

  it('should hand the listed path and parse data to the backend', async () => {
    let got: Material | undefined
    const f = fixture([{ ...material(7), path: '/new/place.mp4' }], async (m) => void (got = m))
    f.queue.parseOne(material(7))
    await idle(f.queue)
    expect(got).toMatchObject({ id: 7, path: '/new/place.mp4', parsedata: 'pd7' })
  })

  it.each([
    ['a material already queued', [material(1)], material(1), 'warning 该视频已在队列处理中，请勿重复提交'],
    ['a material the cloud is parsing', [], material(2, 1), 'warning 该视频正在解析中，请勿重复提交'],
  ])('should refuse a single parse of %s', async (_, before, m, text) => {
    let release!: () => void
    const f = fixture([material(1), material(2, 1)], () => new Promise<void>((r) => (release = r)))
    before.forEach((b) => f.queue.parseOne(b))
    f.queue.parseOne(m)
    expect(f.said).toContain(text)
    release?.()
  })

  it('should queue only batch candidates that need parsing and are not queued yet', async () => {
    let release!: () => void
    const f = fixture([material(1), material(2), material(3)], () => new Promise<void>((r) => (release = r)))
    f.queue.parseBatch([material(1, 2), material(2, 1)])
    expect(f.said).toEqual(['warning 选中的视频中没有需要解析的(已解析或解析中的视频将被跳过)'])
    f.queue.parseOne(material(1))
    await vi.waitFor(() => expect(f.submitted).toEqual([1]))
    f.queue.parseBatch([material(1)])
    expect(f.said).toContain('warning 选中的视频已在队列处理中')
    expect(f.queue.state.batchBusy).toBe(false)
    f.queue.parseBatch([material(1), material(3)])
    expect(f.said).toContain('success 已将 1 个视频加入解析队列')
    expect(f.queue.state.batchBusy).toBe(true)
    expect(f.queue.isBusy(3)).toBe(true)
    release()
    await vi.waitFor(() => expect(f.submitted).toEqual([1, 3]))
    release()
    await idle(f.queue)
    expect(f.queue.state.batchBusy).toBe(false)
  })
})

describe('long-wait warnings', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('should warn after ten minutes, then every ten seconds with the time waited, until stopped', () => {
    const { said, notify } = recorder()
    const stop = startLongWaitWarnings('第一集', notify)
    vi.advanceTimersByTime(firstWarningMs - 1)
    expect(said).toEqual([])
    vi.advanceTimersByTime(1)
    expect(said).toEqual(['warning 视频 "第一集" 正在处理中，已等待超过10分钟...'])
    vi.advanceTimersByTime(repeatWarningMs * 7)
    expect(said.slice(1)).toEqual(
      ['10分10秒', '10分20秒', '10分30秒', '10分40秒', '10分50秒', '11分0秒', '11分10秒'].map(
        (w) => `warning 视频 "第一集" 正在处理中，已等待 ${w}...`,
      ),
    )
    stop()
    vi.advanceTimersByTime(repeatWarningMs * 10)
    expect(said).toHaveLength(8)
  })

  it('should stop warning once a long submission ends, whether it succeeded or failed', async () => {
    const { said, notify } = recorder()
    let finish!: (ok: boolean) => void
    const queue = createParseQueue({
      reload: async () => undefined,
      find: (id) => material(id),
      submit: () => new Promise((resolve, reject) => (finish = (ok) => (ok ? resolve(null) : reject(new Error('x'))))),
      markStatus: () => undefined,
      unselect: () => undefined,
      notify,
      sleep: async () => undefined,
    })
    queue.parseOne(material(1))
    await vi.waitFor(() => expect(finish).toBeDefined())
    vi.advanceTimersByTime(firstWarningMs + repeatWarningMs)
    expect(said.filter((t) => t.startsWith('warning'))).toHaveLength(2)
    finish(false)
    await vi.waitFor(() => expect(queue.state.running).toBe(false))
    vi.advanceTimersByTime(firstWarningMs * 2)
    expect(said.filter((t) => t.startsWith('warning'))).toHaveLength(2)
  })
})
