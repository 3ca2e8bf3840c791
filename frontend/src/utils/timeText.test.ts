import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  formatDuration,
  formatMinutesSeconds,
  formatTimeText,
  isValidRange,
  parseSummaryTime,
  parseTimeText,
  rangeToSeconds,
} from './timeText'

describe('parseTimeText', () => {
  // What the user types in the storyboard: a clock text exactly, or 0.
  it.each([
    ['00:00:09.500', 9.5],
    ['01:02:03.250', 3723.25],
    ['00:01:02,500', 62.5],
    ['02:05.5', 125.5],
    [' 00:00:10 ', 10],
    ['10', 0],
    ['', 0],
    ['1:2:3:4', 0],
    ['aa:bb', 0],
    ['00:-1:05', 0],
    ['00:00:10.', 0],
    [12.5, 12.5],
    ['12.5', 0],
    [null, 0],
    [undefined, 0],
    [Number.NaN, 0],
  ])('should read %j as a clock text of %d seconds', (text, seconds) => {
    expect(parseTimeText(text)).toBeCloseTo(seconds, 6)
  })

  // The timestamps of a material's script lines: one to three fields, unreadable ones counting 0.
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
  ])('should read %j loosely as %d seconds', (text, seconds) => {
    expect(parseTimeText(text, 'loose')).toBe(seconds)
  })
})

describe('formatTimeText', () => {
  it.each([
    [0, '00:00:00.000'],
    [9.5, '00:00:09.500'],
    [3723.2506, '01:02:03.251'],
    [59.9996, '00:01:00.000'],
    [-3, '00:00:00.000'],
    [Number.NaN, '00:00:00.000'],
  ])('should write %d as %s', (seconds, text) => {
    expect(formatTimeText(seconds)).toBe(text)
  })

  it('should read back what it writes', () => {
    for (const s of [0.001, 61.25, 7322.999]) expect(parseTimeText(formatTimeText(s))).toBeCloseTo(s, 6)
  })
})

describe('formatMinutesSeconds', () => {
  it.each([
    [65, '01:05.000'],
    [0.5, '00:00.500'],
    [3725.125, '62:05.125'],
  ])('should write %d as %s', (seconds, text) => {
    expect(formatMinutesSeconds(seconds)).toBe(text)
  })
})

describe('isValidRange', () => {
  it.each([
    ['00:00:09.500', '00:00:10.000', true],
    ['00:00:10.000', '00:00:10.000', false],
    ['00:00:11.000', '00:00:10.000', false],
    ['', '', false],
    ['', '00:00:01.000', true],
    ['00:00:01.000', '', false],
    ['01:00.000', '01:05.000', true],
  ])('should judge %s to %s as %s', (start, end, valid) => {
    expect(isValidRange(start, end)).toBe(valid)
  })
})

describe('parseSummaryTime', () => {
  it.each([
    ['01:05.500', 65.5],
    ['01:05,500', 65.5],
    ['75.25', 75.25],
    [42, 42],
    ['00:01:05', 0],
    ['soon', 0],
    ['', 0],
    [null, 0],
  ])('should read %j as %d seconds', (value, seconds) => {
    expect(parseSummaryTime(value)).toBeCloseTo(seconds, 6)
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
