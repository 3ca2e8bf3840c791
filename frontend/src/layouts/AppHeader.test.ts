import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { h } from 'vue'
import { NDialogProvider, NMessageProvider } from 'naive-ui'

const bridge = vi.hoisted(() => {
  const handlers = new Map<string, ((...a: unknown[]) => void)[]>()
  return {
    handlers,
    events: {
      on: (n: string, fn: (...a: unknown[]) => void) => handlers.set(n, [...(handlers.get(n) ?? []), fn]),
      off: (n: string, fn: unknown) => handlers.set(n, (handlers.get(n) ?? []).filter((h) => h !== fn)),
    },
    emit: (n: string, ...a: unknown[]) => (handlers.get(n) ?? []).forEach((fn) => fn(...a)),
    userInfo: vi.fn(),
    post: vi.fn(),
  }
})
vi.mock('@/bridge', () => ({
  events: bridge.events,
  AppConfig: { GetAppName: async () => 'Mireval', GetVersion: async () => '2.2.2' },
  Core: { GetUserInfo: bridge.userInfo, RunUpdateProgram: vi.fn(), Login: vi.fn() },
  HttpApi: { POST: bridge.post },
  win: { minimise: vi.fn(), maximise: vi.fn(), restore: vi.fn(), quit: vi.fn(), openURL: vi.fn(), reload: vi.fn() },
}))

import AppHeader from './AppHeader.vue'

async function mountHeader(account: Record<string, unknown> | null) {
  bridge.userInfo.mockResolvedValue(account ? { status: 2, msg: '', data: account } : { status: 1, msg: '' })
  bridge.post.mockResolvedValue({ status: 2, msg: '', data: { version: '2.2.2' } })
  const wrapper = mount(
    () => h(NMessageProvider, null, () => h(NDialogProvider, null, () => h(AppHeader))),
    { attachTo: document.body, global: { plugins: [createPinia()] } },
  )
  await flushPromises()
  return wrapper
}

// The login dialog's code loads on demand, which takes seconds on a busy machine.
describe('AppHeader', { timeout: 20_000 }, () => {
  afterEach(() => {
    document.body.innerHTML = ''
    bridge.handlers.clear()
  })

  it('should show the title, the account and its notice, and follow pushed account changes', async () => {
    const wrapper = await mountHeader({ id: 3, acc: '13800138000', notice: '旧公告' })
    expect(wrapper.find('[data-testid="app-title"]').text()).toBe('Mireval2.2.2')
    expect(wrapper.find('[data-testid="account-phone"]').text()).toBe('13800138000')
    expect(wrapper.find('[data-testid="notice-marquee"]').text()).toBe('旧公告')
    bridge.emit('changeUserInfo', { id: 3, notice: '新公告' })
    await flushPromises()
    expect(wrapper.find('[data-testid="notice-marquee"]').text()).toBe('新公告')
    bridge.emit('changeUserInfo', { id: 3, notice: '' })
    await flushPromises()
    expect(wrapper.find('[data-testid="notice-marquee"]').exists()).toBe(false)
  })

  it('should open the login dialog and offer the login button without an account', async () => {
    await mountHeader(null)
    // The dialog's code is read when it is first wanted.
    await vi.waitFor(() => expect(document.querySelector('[data-testid="login-dialog"]')).not.toBeNull(), { timeout: 15_000 })
    expect(document.body.textContent).toContain('立即登录')
  })

  it('should show msgEvent as a toast, alertEvent as a warning dialog and open the login on loginEmit', async () => {
    await mountHeader({ id: 3, acc: '13800138000' })
    expect(document.querySelector('[data-testid="login-dialog"]')).toBeNull()
    bridge.emit('msgEvent', '剪辑完成')
    bridge.emit('alertEvent', '系统维护')
    await flushPromises()
    expect(document.querySelector('.n-message')?.textContent).toContain('剪辑完成')
    const dialog = document.querySelector('.n-dialog')!
    expect(dialog.textContent).toContain('提示')
    expect(dialog.textContent).toContain('系统维护')
    expect(dialog.textContent).toContain('确认')

    bridge.emit('loginEmit')
    await vi.waitFor(() => expect(document.querySelector('[data-testid="login-dialog"]')).not.toBeNull(), { timeout: 15_000 })
  })

  it('should stop listening when it goes away', async () => {
    const wrapper = await mountHeader({ id: 3, acc: '13800138000' })
    wrapper.unmount()
    for (const name of ['loginEmit', 'msgEvent', 'alertEvent', 'changeUserInfo']) {
      expect(bridge.handlers.get(name) ?? []).toHaveLength(0)
    }
  })
})
