import { describe, expect, it } from 'vitest'
import { formatWait, hasIllegalPath, isDuplicateAnswer, materialName, parseTag, readAutoParse, writeAutoParse } from './rules'

describe('parseTag', () => {
  it.each([
    [0, '未解析', 'default'],
    [1, '解析中', 'default'],
    [2, '已解析', 'success'],
    [3, '解析失败', 'error'],
    [4, '请先解析', 'default'],
    [-1, '请先解析', 'default'],
    [undefined, '请先解析', 'default'],
    ['2', '请先解析', 'default'],
  ])('should show parsestatus %j as %s (%s)', (status, text, type) => {
    expect(parseTag(status)).toEqual({ text, type })
  })
})

describe('formatWait', () => {
  it.each([
    [600, '10分0秒'],
    [610, '10分10秒'],
    [659, '10分59秒'],
    [3600, '60分0秒'],
    [59, '59秒'],
    [0, '0秒'],
  ])('should write %d seconds as %s', (seconds, text) => {
    expect(formatWait(seconds)).toBe(text)
  })
})

describe('material rules', () => {
  it('should name a material by its note, else by the file name of either separator', () => {
    expect(materialName({ remarks: '第一集', path: '/v/a.mp4' })).toBe('第一集')
    expect(materialName({ remarks: '', path: '/v/影片 1.mp4' })).toBe('影片 1.mp4')
    expect(materialName({ remarks: '', path: 'D:\\v\\b.mkv' })).toBe('b.mkv')
  })

  it('should refuse the whole choice when any path holds "#"', () => {
    expect(hasIllegalPath(['/v/a.mp4', '/v/b#2.mp4'])).toBe(true)
    expect(hasIllegalPath(['/v/a.mp4', '/v/b.mp4'])).toBe(false)
  })

  it.each([
    ['该视频已存在', true],
    ['视频已添加过', true],
    ['请选择视频文件', false],
    ['', false],
    [undefined, false],
  ])('should take the answer %j as a duplicate: %s', (msg, dup) => {
    expect(isDuplicateAnswer(msg)).toBe(dup)
  })

  it('should keep the auto-parse switch in local storage, on until turned off', () => {
    localStorage.clear()
    expect(readAutoParse()).toBe(true)
    writeAutoParse(false)
    expect(localStorage.getItem('narrate_autoParse_enabled')).toBe('false')
    expect(readAutoParse()).toBe(false)
    writeAutoParse(true)
    expect(localStorage.getItem('narrate_autoParse_enabled')).toBe('true')
    expect(readAutoParse()).toBe(true)
  })
})
