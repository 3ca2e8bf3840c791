import { describe, expect, it } from 'vitest'
import { durationHint, hintsForPlan, initialDuration, positionYFor } from './formRules'

describe('formRules', () => {
  it.each([
    ['customize', 65],
    ['lower', 10],
    ['top', 0],
    ['nosubtitle', 0],
  ])('should start position %s at %i', (position, y) => {
    expect(positionYFor(position)).toBe(y)
  })

  it.each([
    [45, 45],
    [60, 60],
    [3600, 60],
    [0, 60],
    [undefined, 60],
    [0.4, 1],
  ])('should start a %s-second material at %i seconds', (seconds, duration) => {
    expect(initialDuration(seconds)).toBe(duration)
  })

  it.each([
    [45, '原片：0分45秒'],
    [65.8, '原片：1分5秒'],
    [3600, '原片：60分0秒'],
  ])('should hint %s seconds as %s', (seconds, text) => {
    expect(durationHint(seconds)).toBe(text)
  })

  it.each([
    [1, '原声数量', '开头高光'],
    [2, '开头高光', '原声数量'],
    [3, '第一人称', '开头高光'],
  ])('plan %i should offer %s and not %s', (plan, shown, hidden) => {
    const labels = hintsForPlan(plan).map((h) => h.label)
    expect(labels).toContain(shown)
    expect(labels).not.toContain(hidden)
  })
})
