import { describe, expect, it } from 'vitest'
import type { Config } from '@/api/settings'
import { failureText, formFromConfig, normaliseConcurrency, recordToSave, sizeError, sizeTooSmallText } from './settingsRules'

const config = (over: Partial<Config> = {}): Config => ({
  width: 1280, height: 800, theme: 'light', modelname: 'm', gpuup: false, cv: 'c', openproxy: true, concurrency: 2, ...over,
})

describe('settings rules', () => {
  it.each([
    [1, 1], [3, 3], [5, 5], [0, 1], [6, 1], [8, 1], [-1, 1], [2.5, 1], [undefined, 1], [null, 1], ['3', 1],
  ])('should correct concurrency %j to %i', (value, want) => {
    expect(normaliseConcurrency(value)).toBe(want)
  })

  it.each([
    [1024, 768, ''],
    [1920, 1080, ''],
    [1023, 768, sizeTooSmallText],
    [1024, 767, sizeTooSmallText],
    [null, 768, sizeTooSmallText],
    [Number.NaN, 900, sizeTooSmallText],
  ])('should judge %j × %j', (width, height, want) => {
    expect(sizeError(width, height)).toBe(want)
  })

  it('should load a stored concurrency of 8 as 1', () => {
    expect(formFromConfig(config({ concurrency: 8 })).concurrency).toBe(1)
  })

  it('should save dark, keep the untouched fields and tell a changed concurrency', () => {
    const loaded = config()
    const same = recordToSave({ ...loaded, width: 1600 }, loaded)
    expect(same).toEqual({ record: { ...loaded, width: 1600, theme: 'dark' }, concurrencyChanged: false })
    expect(recordToSave({ ...loaded, concurrency: 3 }, loaded).concurrencyChanged).toBe(true)
    // A stored 8 loads as 1, so saving the shown 1 is no change.
    expect(recordToSave(formFromConfig(config({ concurrency: 8 })), config({ concurrency: 8 })).concurrencyChanged).toBe(false)
  })

  it.each([
    [new Error('拒绝访问'), '拒绝访问'],
    ['包不存在', '包不存在'],
    [{ toString: () => '自定义错误' }, '自定义错误'],
    [{ code: 5 }, '{"code":5}'],
    [{}, '未知错误'],
    [null, '未知错误'],
    ['', '未知错误'],
  ])('should describe the installation failure %j', (failure, want) => {
    expect(failureText(failure)).toBe(want)
  })
})
