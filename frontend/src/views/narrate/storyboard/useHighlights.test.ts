import { beforeEach, describe, expect, it, vi } from 'vitest'
import { passingMessages } from '@/utils/feedbackForTests'
import { bindFeedback } from '@/utils/feedback'
import { highlightCacheKey } from './highlightCache'

const stored: string[] = []
const asked: unknown[] = []
let refusal = ''
const summary = (start: string, end: string) =>
  JSON.stringify({ highlight: [{ start, end, picture: '高光' }], twist: [{ start: '00:01', end: '00:03', picture: '反转' }] })

// The cloud behind the real request layer, which shows refusals itself; a summary request is recorded
// as the panel asked for it.
vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async (path: string, body: any) => {
      if (refusal) return { status: 1, msg: refusal }
      if (path === '/aigc/narrate/gethighlightlist') return { status: 2, msg: '', data: { list: stored } }
      asked.push({ materialId: body.id, modelId: body.model_id, channels: body.channel ? JSON.parse(body.channel) : [] })
      return { status: 2, msg: '', data: { summary: summary('00:10', '00:14') } }
    },
  },
}))

const { useHighlights } = await import('./useHighlights')

const said: string[] = []
bindFeedback({ message: passingMessages((kind, text) => said.push(`${kind} ${text}`)) })

describe('useHighlights', () => {
  beforeEach(() => {
    localStorage.clear()
    stored.length = 0
    asked.length = 0
    said.length = 0
    refusal = ''
  })

  it('should show the first stored summary with the marks of this task only', async () => {
    stored.push(summary('00:10', '00:14'), summary('09:00', '09:05'))
    localStorage.setItem(highlightCacheKey(7, 3), JSON.stringify(['00:10.000-00:14.000']))
    const h = useHighlights()
    await h.open(7, 3)
    expect(h.rows.value.map((r) => `${r.start}-${r.end} ${r.inserted}`)).toEqual([
      '00:01.000-00:03.000 false',
      '00:10.000-00:14.000 true',
    ])
    await h.open(7, 4)
    expect(h.rows.value.every((r) => !r.inserted)).toBe(true)
  })

  it('should keep quiet when nothing is stored or the cloud refuses', async () => {
    const h = useHighlights()
    await h.open(7, 3)
    refusal = '素材不存在'
    await h.open(8, 3)
    expect(h.rows.value).toEqual([])
    expect(said).toEqual([])
  })

  it('should insert a row, remember it, and forget every mark at the next extraction', async () => {
    const h = useHighlights()
    await h.open(7, 3)
    await h.extract(5, [])
    const row = h.rows.value[1]
    expect(h.insert(row)).toEqual({ start: '00:10.000', end: '00:14.000', narration: '高光' })
    expect(h.insert(row)).toEqual({ start: '00:10.000', end: '00:14.000', narration: '高光' })
    expect(row.inserted).toBe(true)
    expect(JSON.parse(localStorage.getItem('highlight_cache_7_3')!)).toEqual(['00:10.000-00:14.000'])
    await h.extract(5, [2, 1])
    expect(h.rows.value.map((r) => r.inserted)).toEqual([false, false])
    expect(localStorage.getItem('highlight_cache_7_3')).toBeNull()
    expect(asked).toEqual([{ materialId: 7, modelId: 5, channels: [] }, { materialId: 7, modelId: 5, channels: [2, 1] }])
    expect(said).toEqual(['success 提取高光成功', 'success 提取高光成功'])
  })

  it('should ask for a model first, do nothing unopened, and show a refusal', async () => {
    const h = useHighlights()
    await h.extract(null, [])
    await h.extract(5, [])
    expect(asked).toEqual([])
    await h.open(7, 3)
    refusal = '模型不存在'
    await h.extract(99, [])
    expect(h.extracting.value).toBe(false)
    expect(said).toEqual(['warning 请选择 AI 模型', 'error 模型不存在'])
  })
})
