import { beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({ answer: undefined as unknown }))
const toasts = vi.hoisted(() => ({ all: [] as string[] }))
vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async () => {
      if (bridge.answer instanceof Error) throw bridge.answer
      return bridge.answer
    },
  },
}))
vi.mock('@/utils/feedback', () => ({ toast: (kind: string, text: string) => toasts.all.push(`${kind} ${text}`) }))

import { orSaid, post, type RequestOptions } from './client'

describe('post', () => {
  beforeEach(() => (toasts.all = []))

  const cases: [string, unknown, RequestOptions, string[]][] = [
    ['a refusal, shown as the cloud said it', { status: 1, msg: '素材不存在' }, {}, ['error 素材不存在']],
    ['a refusal framed by the endpoint', { status: 1, msg: '名称重复' }, { failure: (m) => `添加失败：${m}` }, ['error 添加失败：名称重复']],
    ['a refusal without text, given a fallback', { status: 1, msg: '' }, { failure: orSaid('删除失败') }, ['error 删除失败']],
    ['a refusal that only means "nothing to show"', { status: 1, msg: 'x' }, { failure: () => '获取协议内容失败', failureKind: 'warning' }, ['warning 获取协议内容失败']],
    ['a refusal the caller shows itself', { status: 1, msg: '素材不存在' }, { failure: 'silent' }, []],
    ['a refusal without any text', { status: 1, msg: '' }, {}, []],
    ['a refused login, which the login dialog answers', { status: 99, msg: '请先登录' }, {}, []],
    ['an answer that is no failure (captcha wanted)', { status: 66, msg: '需要验证' }, {}, []],
    ['success', { status: 2, msg: '操作成功' }, {}, []],
    ['a broken transport, as a refusal', new Error('连接中断'), {}, ['error 连接中断']],
    ['any status but its own success on an endpoint that answers 200', { status: 2, msg: '' }, { okStatus: 200, failure: orSaid('加载失败') }, ['error 加载失败']],
    ['its own success', { status: 200, msg: '' }, { okStatus: 200 }, []],
    ['a refused login on such an endpoint', { status: 99, msg: '请先登录' }, { okStatus: 200 }, []],
  ]
  it.each(cases)('should toast for %s exactly what the user is to read', async (_, answer, options, shown) => {
    bridge.answer = answer
    const r = await post('/aigc/x', {}, options)
    expect(toasts.all).toEqual(shown)
    expect(r.status).toBe(answer instanceof Error ? 1 : (answer as { status: number }).status)
  })
})
