import { describe, expect, it } from 'vitest'
import { passwordDigest } from './user'

describe('passwordDigest', () => {
  const cases: [string, string][] = [
    ['123456', 'e10adc3949ba59abbe56e057f20f883e'],
    ['密码', 'a8105204604a0b11e916f3879aae3b0b'],
    ['', 'd41d8cd98f00b204e9800998ecf8427e'],
  ]
  it.each(cases)('should digest %j as the lowercase hex MD5 of its UTF-8 text', (password, want) => {
    expect(passwordDigest(password)).toBe(want)
  })
})
