import { beforeEach, describe, expect, it, vi } from 'vitest'

const post = vi.hoisted(() => vi.fn())
vi.mock('@/bridge', () => ({ HttpApi: { POST: post } }))

import { usePendingClipping } from './usePendingClipping'

describe('usePendingClipping', () => {
  beforeEach(() => vi.resetAllMocks())

  const answers: [string, unknown, string | null][] = [
    ['three unfinished', { status: 2, msg: '', data: { count: 3 } }, '您有 3 个任务未剪辑完成，是否立即开始？'],
    ['none unfinished', { status: 2, msg: '', data: { count: 0 } }, null],
    ['no data', { status: 2, msg: '' }, null],
    ['a failure', { status: 1, msg: '网络错误', data: { count: 2 } }, null],
  ]
  it.each(answers)('should prompt only for unfinished clips: %s', async (_, answer, content) => {
    post.mockResolvedValueOnce(answer)
    const p = usePendingClipping()
    await p.check()
    expect(post).toHaveBeenCalledWith('/aigc/narrate/clippingcount', {})
    expect(p.visible.value).toBe(content !== null)
    if (content) expect(p.content.value).toBe(content)
  })

  it('should hide the prompt and ask the cloud to start them on confirm, and only hide on cancel', async () => {
    post.mockResolvedValueOnce({ status: 2, msg: '', data: { count: 2 } })
    const p = usePendingClipping()
    await p.check()
    p.cancel()
    expect(p.visible.value).toBe(false)
    expect(post).toHaveBeenCalledTimes(1)

    p.visible.value = true
    post.mockResolvedValueOnce({ status: 2, msg: '', data: { started: 2 } })
    await p.confirm()
    expect(p.visible.value).toBe(false)
    expect(post).toHaveBeenLastCalledWith('/aigc/narrate/startallclipping', {})
  })
})
