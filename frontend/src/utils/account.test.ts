import { describe, expect, it } from 'vitest'
import { mergeAccountChange, type Account } from './account'

describe('mergeAccountChange', () => {
  it('should copy the differing fields of the same account, comparing records by their JSON', () => {
    const vip = { level: 1 }
    const shown: Account = { id: 7, acc: '13800138000', notice: '旧公告', vip }
    expect(mergeAccountChange(shown, { id: 7, notice: '新公告', vip: { level: 1 }, points: 5 })).toBe(true)
    expect(shown).toEqual({ id: 7, acc: '13800138000', notice: '新公告', vip: { level: 1 }, points: 5 })
    expect(shown.vip).toBe(vip)
  })

  const ignored: [string, Account, unknown][] = [
    ['another account', { id: 7, notice: 'a' }, { id: 8, notice: 'b' }],
    ['a change without id', { id: 7, notice: 'a' }, { notice: 'b' }],
    ['nobody logged in', {}, { id: 7, notice: 'b' }],
    ['a payload that is no record', { id: 7, notice: 'a' }, 'notice'],
    ['an identical record', { id: 7, notice: 'a' }, { id: 7, notice: 'a' }],
  ]
  it.each(ignored)('should change nothing for %s', (_, shown, change) => {
    const before = JSON.stringify(shown)
    expect(mergeAccountChange(shown, change)).toBe(false)
    expect(JSON.stringify(shown)).toBe(before)
  })
})
