import { describe, expect, it, vi } from 'vitest'

const posted: [string, unknown][] = []
vi.mock('@/api/client', () => ({
  post: vi.fn(async (path: string, body: unknown) => {
    posted.push([path, body])
    return { status: 2, msg: '' }
  }),
}))

const { generateSummary, sortSegments } = await import('./storyboard')

describe('storyboardApi', () => {
  it('should number the order from 0 and send channels as JSON text only when chosen', async () => {
    await sortSegments(3, [9, 4, 7])
    await generateSummary({ materialId: 7, modelId: 5, channels: [] })
    await generateSummary({ materialId: 7, modelId: 5, channels: [2, 1] })
    expect(posted).toEqual([
      ['/aigc/narrate/sortsegment', { taskid: 3, segments: [{ id: 9, sort: 0 }, { id: 4, sort: 1 }, { id: 7, sort: 2 }] }],
      ['/aigc/narrate/generatesummary', { id: 7, model_id: 5, force: false }],
      ['/aigc/narrate/generatesummary', { id: 7, model_id: 5, force: false, channel: '[2,1]' }],
    ])
  })
})
