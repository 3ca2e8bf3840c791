import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { FinishedListQuery, NarrateTaskRecord } from '@/api/narrate'

// A cloud holding `stored` tasks, answering list pages the way the task list endpoint does.
let stored: NarrateTaskRecord[] = []
const asked: FinishedListQuery[] = []
vi.mock('@/api/narrate', () => ({
  taskList: vi.fn(async (q: FinishedListQuery) => {
    asked.push({ ...q })
    const mine = stored.filter((t) => t.videoid === q.videoid)
    return { status: 2, msg: '', list: mine.slice((q.page - 1) * q.size, q.page * q.size), total: mine.length }
  }),
}))

const { useFinishedList } = await import('./useFinishedList')

const task = (id: number, videoid = 3): NarrateTaskRecord => ({
  id, videoid, status: 'SUCCESS', message: '', path: `/out/${id}.mp4`, target: 1, plan: 1,
})

describe('useFinishedList', () => {
  beforeEach(() => {
    stored = Array.from({ length: 17 }, (_, i) => task(i + 1))
    stored.push(task(99, 4))
    asked.length = 0
  })

  it('should open a material on page 1 with eight to a page', async () => {
    const list = useFinishedList()
    await list.open(3, '/films/a.mp4')
    expect(asked).toEqual([{ page: 1, size: 8, videoid: 3 }])
    expect(list.tasks.value).toHaveLength(8)
    expect(list.total.value).toBe(17)
  })

  it('should show page 2 after the last card of page 3 was deleted', async () => {
    const list = useFinishedList()
    await list.open(3)
    await list.turnPage(3)
    expect(list.tasks.value.map((t) => t.id)).toEqual([17])
    stored = stored.filter((t) => t.id !== 17)
    await list.load()
    expect(list.query.page).toBe(2)
    expect(list.tasks.value).toHaveLength(8)
  })

  it('should clamp a page beyond the last one before loading', async () => {
    const list = useFinishedList()
    await list.open(3)
    await list.turnPage(9)
    expect(asked.at(-1)?.page).toBe(3)
  })

  it('should take only events of the open material', async () => {
    const list = useFinishedList()
    expect(list.concerns({ id: 1, videoid: 3 })).toBe(false)
    await list.open(3)
    expect(list.concerns({ id: 1, videoid: 3 })).toBe(true)
    expect(list.concerns({ id: 99, videoid: 4 })).toBe(false)
  })
})
