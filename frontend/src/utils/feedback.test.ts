import { describe, expect, it } from 'vitest'
import type { DialogApi, MessageApi } from 'naive-ui'
import { bindFeedback, confirm, toastError, toastInfo } from './feedback'

function fakeMessages() {
  const shown: { kind: string; text: string; leave: () => void }[] = []
  const record = (kind: string) => (text: string, options: { onAfterLeave: () => void }) =>
    shown.push({ kind, text, leave: options.onAfterLeave })
  bindFeedback({ message: { error: record('error'), info: record('info') } as unknown as MessageApi })
  return shown
}

describe('toasts', () => {
  it('should say a sentence once while it is on screen, and again once it has gone', () => {
    const shown = fakeMessages()
    toastError('请先登录')
    toastInfo('请先登录')
    toastError('网络异常')
    expect(shown.map((s) => `${s.kind}:${s.text}`)).toEqual(['error:请先登录', 'error:网络异常'])
    shown[0].leave()
    toastInfo('请先登录')
    expect(shown.map((s) => `${s.kind}:${s.text}`)).toEqual(['error:请先登录', 'error:网络异常', 'info:请先登录'])
  })
})

describe('confirm', () => {
  type Handlers = Record<'onPositiveClick' | 'onNegativeClick' | 'onClose' | 'onMaskClick', () => void>
  function fakeDialog() {
    const asked: (Record<string, unknown> & Handlers)[] = []
    bindFeedback({ dialog: { warning: (o: any) => asked.push(o) } as unknown as DialogApi })
    return asked
  }

  const answers: [keyof Handlers, boolean][] = [
    ['onPositiveClick', true],
    ['onNegativeClick', false],
    ['onClose', false],
    ['onMaskClick', false],
  ]
  it.each(answers)('should resolve %s as %s', async (handler, yes) => {
    const asked = fakeDialog()
    const answer = confirm({ title: '一键清空确认', content: '确定？' })
    asked[0][handler]()
    expect(await answer).toBe(yes)
  })

  it('should ask with the given button texts, 确定 and 取消 when none are given', () => {
    const asked = fakeDialog()
    void confirm({ title: 'a', content: 'b', positiveText: '删除' })
    void confirm({ title: 'a', content: 'b' })
    expect(asked.map((o) => [o.positiveText, o.negativeText])).toEqual([['删除', '取消'], ['确定', '取消']])
  })
})
