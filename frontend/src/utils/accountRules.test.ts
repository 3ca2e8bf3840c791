import { describe, expect, it } from 'vitest'
import { isLongEnoughPassword, isPhoneNumber } from './accountRules'

describe('isPhoneNumber', () => {
  const cases: [unknown, boolean][] = [
    ['13800138000', true],
    ['19912345678', true],
    ['12800138000', false],
    ['10800138000', false],
    ['138001380001', false],
    ['1380013800', false],
    [' 13800138000', false],
    ['1380013800a', false],
    ['１３８００１３８０００', false],
    ['', false],
    [13800138000, false],
    [undefined, false],
  ]
  it.each(cases)('should judge %j as %j', (value, want) => {
    expect(isPhoneNumber(value)).toBe(want)
  })
})

describe('isLongEnoughPassword', () => {
  const cases: [unknown, boolean][] = [
    ['12345', false],
    ['123456', true],
    ['密码密码密码', true],
    ['密码密码密', false],
    ['', false],
    [null, false],
  ]
  it.each(cases)('should judge %j as %j', (value, want) => {
    expect(isLongEnoughPassword(value)).toBe(want)
  })
})
