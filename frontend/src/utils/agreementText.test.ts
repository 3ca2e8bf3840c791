import { describe, expect, it } from 'vitest'
import { looksLikeHtml, paragraphsOf } from './agreementText'

describe('looksLikeHtml', () => {
  const cases: [string, boolean][] = [
    ['<p>第一条</p>', true],
    ['前言<DIV class="x">正文', true],
    ['a < b 且 c > d', false],
    ['价格<5元>', false],
    ['<', false],
    ['纯文本', false],
  ]
  it.each(cases)('should judge %j as HTML: %j', (content, want) => {
    expect(looksLikeHtml(content)).toBe(want)
  })
})

describe('paragraphsOf', () => {
  it('should give one paragraph per line and skip empty lines', () => {
    expect(paragraphsOf('第一条\r\n\n  \n第二条 \n')).toEqual(['第一条', '第二条'])
  })
})
