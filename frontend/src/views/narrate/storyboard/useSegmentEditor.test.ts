import { beforeEach, describe, expect, it, vi } from 'vitest'
import { passingMessages } from '@/utils/feedbackForTests'
import { bindFeedback } from '@/utils/feedback'
import type { CloudSegment } from '@/api/storyboard'

// A cloud holding the segments of task 3; `refuse` makes the next call of a path fail with a message.
let stored: CloudSegment[] = []
const sent: [string, unknown][] = []
const refuse = new Map<string, string>()
let nextId = 100
let pendingUpdate: (() => void) | null = null
let holdUpdates = false

function answer(path: string, body: unknown, ok: () => Record<string, unknown>) {
  sent.push([path, body])
  const refusal = refuse.get(path)
  if (refusal) {
    refuse.delete(path)
    return { status: 1, msg: refusal }
  }
  return { status: 2, msg: '', ...ok() }
}

// The cloud behind the real request layer, which shows refusals itself; each request is recorded by
// what it asks for.
vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async (path: string, body: any) => {
      switch (path) {
        case '/aigc/narrate/segmentlist':
          return answer('list', body.id, () => ({ list: stored }))
        case '/aigc/narrate/segmentupdate':
          if (holdUpdates) await new Promise<void>((r) => (pendingUpdate = r))
          return answer('update', body, () => ({}))
        case '/aigc/narrate/segmentdel':
          return answer('delete', body.id, () => ({}))
        case '/aigc/narrate/addsegment':
          return answer('add', body.id, () => ({ data: { id: nextId++ } }))
        default:
          return answer('sort', { taskid: body.taskid, ids: body.segments.map((s: { id: number }) => s.id) }, () => ({}))
      }
    },
  },
}))

const { useSegmentEditor } = await import('./useSegmentEditor')

const said: string[] = []
bindFeedback({
  message: passingMessages((kind, text) => said.push(`${kind} ${text}`)),
})

const segment = (id: number, start: number, end: number, narration = '旁白', ost = 0): CloudSegment => ({
  id, taskid: 3, start, end, narration, ost, speechdir: `/speech/${id}`,
})

async function opened() {
  const editor = useSegmentEditor()
  await editor.load(3)
  said.length = 0
  sent.length = 0
  return editor
}

describe('useSegmentEditor', () => {
  beforeEach(() => {
    stored = [segment(1, 1, 4), segment(2, 5, 7, '', 1), segment(3, 7, 9.5)]
    sent.length = 0
    said.length = 0
    refuse.clear()
    holdUpdates = false
    nextId = 100
  })

  it('should load the rows as time texts, none modified, and show a refusal', async () => {
    const editor = useSegmentEditor()
    await editor.load(3)
    expect(editor.rows.value.map((r) => [r.id, r.start, r.end, r.ost, r.modified])).toEqual([
      [1, '00:00:01.000', '00:00:04.000', 0, false],
      [2, '00:00:05.000', '00:00:07.000', 1, false],
      [3, '00:00:07.000', '00:00:09.500', 0, false],
    ])
    expect(editor.loading.value).toBe(false)
    refuse.set('list', '任务不存在')
    await editor.load(4)
    expect(said).toEqual(['error 任务不存在'])
  })

  it('should save a row in seconds, refuse a bad one without asking the cloud, and show the cloud\'s refusal', async () => {
    const editor = await opened()
    const row = editor.rows.value[0]
    row.end = '00:00:01.000'
    editor.touch(row)
    await editor.save(row)
    row.end = '00:00:10.000'
    row.narration = ' '
    await editor.save(row)
    expect(sent).toEqual([])
    row.narration = '新的旁白'
    refuse.set('update', '分镜生成中，请稍后再试')
    await editor.save(row)
    expect(row.modified).toBe(true)
    await editor.save(row)
    expect(row.modified).toBe(false)
    expect(sent.at(-1)).toEqual(['update', { id: 1, start: 1, end: 10, narration: '新的旁白', speechdir: '/speech/1', ost: 0 }])
    expect(said).toEqual([
      'warning 时间格式不正确，请检查开始与结束时间',
      'warning 解说内容不能为空',
      'error 分镜生成中，请稍后再试',
      'success 保存成功',
    ])
  })

  it('should keep a row modified when it was edited again while its save was on the way', async () => {
    const editor = await opened()
    const row = editor.rows.value[0]
    editor.touch(row)
    holdUpdates = true
    const saving = editor.save(row)
    await vi.waitFor(() => expect(pendingUpdate).not.toBeNull())
    row.narration = '保存途中改的'
    editor.touch(row)
    pendingUpdate!()
    await saving
    expect(row.modified).toBe(true)
  })

  it('should let a source-sound row go without narration and ask for it again once switched back', async () => {
    const editor = await opened()
    const row = editor.rows.value[1]
    await editor.save(row)
    editor.toggleSound(row)
    expect(row).toMatchObject({ ost: 0, modified: true })
    await editor.save(row)
    expect(said).toEqual(['success 保存成功', 'warning 解说内容不能为空'])
  })

  it('should delete the row the answer belongs to, even after a reorder meanwhile', async () => {
    const editor = await opened()
    const doomed = editor.rows.value[2]
    const deleting = editor.remove(doomed)
    editor.rows.value.reverse()
    await deleting
    expect(editor.rows.value.map((r) => r.id)).toEqual([2, 1])
    refuse.set('delete', '分镜不存在')
    await editor.remove(editor.rows.value[0])
    expect(editor.rows.value).toHaveLength(2)
    expect(said).toEqual(['success 删除成功', 'error 分镜不存在'])
  })

  it('should append a new empty row marked modified, and none when the cloud refuses', async () => {
    const editor = await opened()
    await editor.add()
    expect(editor.rows.value.at(-1)).toMatchObject({ id: 100, start: '', end: '', narration: '', ost: 0, modified: true })
    refuse.set('add', '任务不存在')
    await editor.add()
    expect(editor.rows.value).toHaveLength(4)
    expect(sent.map(([p, b]) => `${p} ${b}`)).toEqual(['add 3', 'add 3'])
    expect(said).toEqual(['success 新增分镜成功', 'error 任务不存在'])
  })

  it('should insert a highlight as a source-sound row and save it at once', async () => {
    const editor = await opened()
    await editor.insertHighlight({ start: '01:00.000', end: '01:05.500', narration: '当众揭穿' })
    expect(editor.rows.value.at(-1)).toMatchObject({
      id: 100, start: '00:01:00.000', end: '00:01:05.500', narration: '', ost: 1, modified: false,
    })
    expect(sent.at(-1)).toEqual(['update', { id: 100, start: 60, end: 65.5, narration: '', speechdir: '', ost: 1 }])
    expect(said).toEqual(['success 插入片段成功', 'success 保存成功'])
    refuse.set('add', '分镜生成中，请稍后再试')
    await editor.insertHighlight({ start: '00:01.000', end: '00:02.000', narration: '' })
    expect(editor.rows.value).toHaveLength(4)
  })

  it('should insert into the task the highlights belong to, shown or not', async () => {
    const editor = await opened()
    await editor.insertHighlight({ start: '00:01.000', end: '00:02.000', narration: '' }, 8)
    expect(editor.rows.value).toHaveLength(3)
    expect(sent).toEqual([
      ['add', 8],
      ['update', { id: 100, start: 1, end: 2, narration: '', speechdir: '', ost: 1 }],
    ])
  })

  it('should send the new order with positions from 0 and keep it when refused', async () => {
    const editor = await opened()
    editor.rows.value.reverse()
    await editor.reorder()
    expect(sent).toEqual([['sort', { taskid: 3, ids: [3, 2, 1] }]])
    refuse.set('sort', '分镜不存在')
    editor.rows.value.reverse()
    await editor.reorder()
    expect(editor.rows.value.map((r) => r.id)).toEqual([1, 2, 3])
    expect(said).toEqual(['success 排序更新成功', 'error 分镜不存在'])
  })
})
