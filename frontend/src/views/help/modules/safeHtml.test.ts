import { describe, expect, it } from 'vitest'
import { isWebAddress, safeHtml } from './safeHtml'

describe('safeHtml', () => {
  it.each([
    ['<h3>第一步</h3><p>点击<b>新增视频</b></p>', '<h3>第一步</h3><p>点击<b>新增视频</b></p>'],
    ['<p>a<script>window.__mireval.call("Core","DeleteFile","/")</script>b</p>', '<p>ab</p>'],
    ['<img src="x" onerror="alert(1)">', '<img>'],
    ['<img src="https://cdn.example/a.png" alt="图">', '<img src="https://cdn.example/a.png" alt="图">'],
    ['<a href="javascript:alert(1)">点我</a>', '<a>点我</a>'],
    ['<a href=" JaVaScRiPt:alert(1)">点我</a>', '<a>点我</a>'],
    ['<a href="https://example.com/x" target="_top">文档</a>', '<a href="https://example.com/x">文档</a>'],
    ['<a href="/local/page">站内</a>', '<a>站内</a>'],
    ['<img src="data:image/png;base64,iVBORw0KGgo=">', '<img src="data:image/png;base64,iVBORw0KGgo=">'],
    ['<iframe src="https://evil.example"></iframe><p>留下</p>', '<p>留下</p>'],
    ['<custom-tag><p onclick="x()">文字</p></custom-tag>', '<p>文字</p>'],
    ['<svg><script>alert(1)</script></svg>文字', '文字'],
    ['<p style="color: red">红</p>', '<p style="color: red">红</p>'],
    ['<!-- 注释 --><p>正文</p>', '<p>正文</p>'],
    ['<form action="/x"><input name="a"></form><p>正文</p>', '<p>正文</p>'],
    ['', ''],
  ])('should clean %s', (input, want) => {
    expect(safeHtml(input)).toBe(want)
  })

  it.each([
    ['https://example.com', true],
    ['http://127.0.0.1/a', true],
    ['mailto:a@b.c', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['vbscript:x', false],
    ['/relative', false],
  ])('should judge %s as a web address: %s', (value, want) => {
    expect(isWebAddress(value)).toBe(want)
  })
})
