import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { alertTypeOf, useMerge } from './useMerge'
import { recordNotify as recorder } from '@/utils/notifyForTests'

describe('useMerge', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('should show progress events while merging, and the merged file as the only result', async () => {
    const { said, notify } = recorder()
    let finish!: (path: string) => void
    const m = useMerge(notify, () => new Promise((r) => (finish = r)))
    const result = m.merge(['/a.mp4', '/b.mp4'])
    expect(m.state).toMatchObject({ merging: true, show: true, status: 0, msg: '正在准备合并视频...' })
    m.onEvent({ status: 1, msg: '正在合并 50%' })
    expect(m.state).toMatchObject({ merging: true, status: 1, msg: '正在合并 50%' })
    m.onEvent({ status: 3, msg: '合并完成' })
    expect(m.state.merging).toBe(false)
    finish('/tmp/merged_1.mp4')
    expect(await result).toBe('/tmp/merged_1.mp4')
    expect(m.state).toMatchObject({ show: true, status: 3, msg: '视频合并成功！' })
    expect(said).toEqual(['success 视频合并成功'])
    vi.advanceTimersByTime(3000)
    expect(m.state.show).toBe(false)
  })

  it('should turn a failure into an error alert and toast, and leave a cancelled merge as it was', async () => {
    const { said, notify } = recorder()
    const failing = useMerge(notify, async () => Promise.reject(new Error('合并视频失败: 磁盘已满')))
    expect(await failing.merge(['/a', '/b'])).toBeNull()
    expect(failing.state).toMatchObject({ merging: false, status: -1, msg: '视频合并失败: 合并视频失败: 磁盘已满' })
    expect(said).toEqual(['error 视频合并失败: 合并视频失败: 磁盘已满'])

    const cancelled = useMerge(notify, async () => Promise.reject(new Error('merge cancelled')))
    const pending = cancelled.merge(['/a', '/b'])
    cancelled.onEvent({ status: 1, msg: '正在合并' })
    expect(await pending).toBeNull()
    expect(cancelled.state).toMatchObject({ merging: false, show: true, status: 1, msg: '正在合并' })
    expect(said).toHaveLength(1)
  })

  it('should ignore progress events when no merge is under way', () => {
    const m = useMerge(recorder().notify, async () => '')
    m.onEvent({ status: 1, msg: '别人的合并' })
    expect(m.state.show).toBe(false)
  })

  it.each([
    [0, 'info'],
    [1, 'info'],
    [3, 'success'],
    [-1, 'error'],
  ])('should draw status %d as %s', (status, type) => {
    expect(alertTypeOf(status)).toBe(type)
  })
})
