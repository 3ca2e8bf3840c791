import { beforeEach, describe, expect, it } from 'vitest'
import { parseSummary } from './summary'
import { clearInserted, highlightCacheKey, markInserted, readInserted } from './highlightCache'

describe('parseSummary', () => {
  it('should gather every category, sort by start and number the rows from 0', () => {
    const rows = parseSummary(
      JSON.stringify({
        twist: [{ start: '03:00.000', end: '03:04.000', picture: '反转' }],
        highlight: [{ start: '01:30', end: '01:35', picture: '高潮' }],
        pain: [{ start: 12, end: '20.5', description: '痛点' }],
        romance: [{ start: '00:05,250', end: '00:09', text: '心动' }],
        other: [{ start: '00:00', end: '00:01', picture: '不认识的类别' }],
      }),
    )
    expect(rows.map((r) => [r.id, r.start, r.end, r.description])).toEqual([
      [0, '00:05.250', '00:09.000', '心动'],
      [1, '00:12.000', '00:20.500', '痛点'],
      [2, '01:30.000', '01:35.000', '高潮'],
      [3, '03:00.000', '03:04.000', '反转'],
    ])
  })

  it('should show a range found in two categories once, with the first description', () => {
    const rows = parseSummary(
      JSON.stringify({
        highlight: [{ start: '01:00.000', end: '01:05.000', picture: '当众揭穿' }],
        twist: [
          { start: '01:00.000', end: '01:05.000', picture: '幕后黑手' },
          { start: '60', end: '65', picture: '同一段' },
        ],
      }),
    )
    expect(rows).toHaveLength(1)
    expect(rows[0]).toMatchObject({ start: '01:00.000', end: '01:05.000', description: '当众揭穿' })
  })

  it.each([
    [{ picture: '', description: '描述', text: '文字' }, '描述'],
    [{ text: '文字' }, '文字'],
    [{}, ''],
  ])('should describe %j as %j', (fields, description) => {
    const rows = parseSummary(JSON.stringify({ highlight: [{ start: '00:01', end: '00:02', ...fields }] }))
    expect(rows[0].description).toBe(description)
  })

  it('should make every non-empty line of plain text a row at the start', () => {
    const rows = parseSummary('第一幕：相遇\n\n第二幕：误会\r\n  第三幕：和解  \n')
    expect(rows.map((r) => [r.id, r.start, r.end, r.description])).toEqual([
      [0, '00:00.000', '00:00.000', '第一幕：相遇'],
      [1, '00:00.000', '00:00.000', '第二幕：误会'],
      [2, '00:00.000', '00:00.000', '第三幕：和解'],
    ])
  })

  it('should read JSON that is not an object as plain text, and skip items that are not objects', () => {
    expect(parseSummary('42').map((r) => r.description)).toEqual(['42'])
    expect(parseSummary(JSON.stringify({ highlight: ['x', null, { start: 1, end: 2 }], pain: 'x' }))).toHaveLength(1)
  })

  it('should mark the rows whose range is among the inserted ones', () => {
    const text = JSON.stringify({ highlight: [{ start: 1, end: 2 }, { start: 3, end: 4 }] })
    const rows = parseSummary(text, new Set(['00:03.000-00:04.000']))
    expect(rows.map((r) => r.inserted)).toEqual([false, true])
  })
})

describe('highlight cache', () => {
  beforeEach(() => localStorage.clear())

  it('should keep the inserted ranges per material and task, once each', () => {
    markInserted(7, 3, '00:01.000-00:02.000')
    markInserted(7, 3, '00:01.000-00:02.000')
    markInserted(7, 3, '00:05.000-00:06.000')
    markInserted(7, 4, '00:09.000-00:10.000')
    expect(JSON.parse(localStorage.getItem('highlight_cache_7_3')!)).toEqual(['00:01.000-00:02.000', '00:05.000-00:06.000'])
    expect([...readInserted(7, 4)]).toEqual(['00:09.000-00:10.000'])
    clearInserted(7, 3)
    expect(readInserted(7, 3).size).toBe(0)
    expect(readInserted(7, 4).size).toBe(1)
  })

  it('should treat a damaged entry as no marks', () => {
    localStorage.setItem(highlightCacheKey(1, 2), '{not json')
    expect(readInserted(1, 2).size).toBe(0)
    localStorage.setItem(highlightCacheKey(1, 2), '{"a":1}')
    expect(readInserted(1, 2).size).toBe(0)
  })
})
