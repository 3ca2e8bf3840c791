import { describe, expect, it } from 'vitest'
import type { MessageApi } from 'naive-ui'
import { bindFeedback, toastError, toastInfo } from './feedback'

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
