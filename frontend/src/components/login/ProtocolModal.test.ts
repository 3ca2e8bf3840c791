import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { NMessageProvider } from 'naive-ui'
import { h } from 'vue'

const post = vi.hoisted(() => vi.fn())
vi.mock('@/bridge', () => ({ HttpApi: { POST: post } }))

import ProtocolModal from './ProtocolModal.vue'

describe('ProtocolModal', () => {
  afterEach(() => {
    document.body.innerHTML = ''
    delete (window as any).__ran
  })

  async function show(type: number, answer: unknown) {
    post.mockResolvedValueOnce(answer)
    mount(() => h(NMessageProvider, null, () => h(ProtocolModal, { show: true, type })), { attachTo: document.body })
    await flushPromises()
    return document.querySelector<HTMLElement>('.protocol-body')!
  }

  it('should render cloud HTML without its scripts and handlers', async () => {
    const body = await show(1, {
      status: 2,
      msg: '',
      data: { content: '<h3>第一条</h3><script>window.__ran=1</script><img src="x" onerror="window.__ran=2"><p>正文</p>' },
    })
    expect(post).toHaveBeenCalledWith('/protocol/bytype', { type: 1 })
    expect(body.querySelector('h3')!.textContent).toBe('第一条')
    expect(body.querySelector('script')).toBeNull()
    expect(body.querySelector('img')!.getAttribute('onerror')).toBeNull()
    expect(document.body.textContent).toContain('用户协议')
  })

  it('should show plain text as one paragraph per non-empty line', async () => {
    const body = await show(2, { status: 2, msg: '', data: { content: '第一条\n\n第二条 a<b' } })
    expect([...body.querySelectorAll('p')].map((p) => p.textContent)).toEqual(['第一条', '第二条 a<b'])
    expect(document.body.textContent).toContain('隐私说明')
  })

  const empty: [string, unknown][] = [
    ['an empty content', { status: 2, msg: '', data: { content: '' } }],
    ['a refusal', { status: 1, msg: '协议不存在' }],
  ]
  it.each(empty)('should say there is no content for %s', async (_, answer) => {
    const body = await show(3, answer)
    expect(body.textContent).toBe('暂无内容')
    expect(document.body.textContent).toContain('协议内容')
  })
})
