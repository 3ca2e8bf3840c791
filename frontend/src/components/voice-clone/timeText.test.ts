import { afterEach, describe, expect, it, vi } from 'vitest'
import { formatDuration, rangeToSeconds, timeToSeconds } from './timeText'

describe('timeToSeconds', () => {
  it.each([
    ['00:01:02,500', 62.5],
    ['1:02.5', 62.5],
    ['01:00:00', 3600],
    ['  02:03 ', 123],
    ['42', 42],
    ['7.25', 7.25],
    ['00:00:01,05', 1.05],
    ['xx:01:02', 62],
    ['aa', 0],
    ['1:2:3:4', 0],
    ['00:00:03,abc', 3],
    ['', 0],
  ])('should read %j as %d seconds', (text, seconds) => {
    expect(timeToSeconds(text)).toBe(seconds)
  })
})

describe('rangeToSeconds', () => {
  afterEach(() => vi.restoreAllMocks())

  it.each([
    ['00:01:02,500-00:01:05', 62.5, 65],
    ['00:00:01~00:00:03.5', 1, 3.5],
    ['10到12', 10, 12],
    ['00:00:03,000 - 00:00:04,250', 3, 4.25],
    ['no range', 0, 0],
    ['1-2-3', 0, 0],
  ])('should read %j as %d to %d', (text, start, end) => {
    expect(rangeToSeconds(text)).toEqual({ start, end })
  })

  it('should make an end that is not after the start five seconds past it, with a console note', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(rangeToSeconds('10到5')).toEqual({ start: 10, end: 15 })
    expect(rangeToSeconds('00:00:07-00:00:07')).toEqual({ start: 7, end: 12 })
    expect(warn).toHaveBeenCalledWith('时间戳格式无效: ', '10到5')
  })
})

describe('formatDuration', () => {
  it.each([
    [0, '0.0秒'],
    [9.96, '10.0秒'],
    [59.9, '59.9秒'],
    [60, '1分0.0秒'],
    [125.25, '2分5.3秒'],
  ])('should show %d seconds as %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text)
  })
})
