import { describe, expect, it } from 'vitest'
import { finishBlocker, newRow, rowFromCloud, saveBlocker, updateOf, type SegmentRow } from './segmentRows'

const row = (fields: Partial<SegmentRow>): SegmentRow => ({
  id: 1, start: '00:00:01.000', end: '00:00:04.000', narration: '开场', ost: 0, speechdir: '', modified: false,
  revision: 0, ...fields,
})

describe('rowFromCloud', () => {
  it('should turn seconds into time texts and fill what the cloud left empty', () => {
    expect(rowFromCloud({ id: 5, taskid: 2, start: 9.5, end: 3723.25, narration: '旁白', ost: 0, speechdir: '/s' }))
      .toMatchObject({ id: 5, start: '00:00:09.500', end: '01:02:03.250', narration: '旁白', ost: 0, modified: false })
    expect(rowFromCloud({ id: 6, start: null, end: null, narration: null, ost: 1, speechdir: null }))
      .toMatchObject({ start: '00:00:00.000', end: '00:00:00.000', narration: '', ost: 1, speechdir: '' })
  })

  it('should send times back in seconds', () => {
    expect(updateOf(row({ start: '00:01:02,500', end: '01:05.000', ost: 1, narration: '' })))
      .toEqual({ id: 1, start: 62.5, end: 65, narration: '', speechdir: '', ost: 1 })
  })
})

describe('saveBlocker', () => {
  it.each([
    [{}, null],
    [{ start: '00:00:09.500', end: '00:00:10.000' }, null],
    [{ start: '00:00:10.000', end: '00:00:10.000' }, '时间格式不正确，请检查开始与结束时间'],
    [{ start: '', end: '' }, '时间格式不正确，请检查开始与结束时间'],
    [{ narration: '  ' }, '解说内容不能为空'],
    [{ narration: '', ost: 1 as const }, null],
  ])('should judge %j as %j', (fields, message) => {
    expect(saveBlocker(row(fields))).toBe(message)
  })
})

describe('finishBlocker', () => {
  it('should name every unsaved row before anything else', () => {
    const rows = [row({ modified: true }), row({}), row({ modified: true, start: '' , end: '' })]
    expect(finishBlocker(rows)).toBe('第1条、第3条未保存，请先保存')
  })

  it.each([
    [[row({}), newRow(9, {})].map((r) => ({ ...r, modified: false })), '第2个分镜时间戳格式不正确，请检查'],
    [[row({}), row({ narration: '' }), row({ start: '' })], '第2个分镜解说内容为空'],
    [[row({ ost: 1, narration: '' }), row({})], null],
    [[row({ ost: 1, narration: '' }), row({ start: '00:00:05.000', end: '00:00:05.000' })], '第2个分镜时间戳格式不正确，请检查'],
    [[], null],
  ])('should stop at the first row that fails (%#)', (rows, message) => {
    expect(finishBlocker(rows)).toBe(message)
  })
})
