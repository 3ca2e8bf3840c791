import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import ConfirmDialog from './ConfirmDialog.vue'

describe('ConfirmDialog', () => {
  let wrapper: VueWrapper | undefined
  afterEach(() => {
    wrapper?.unmount()
    document.body.innerHTML = ''
  })
  const open = (props: Record<string, unknown> = {}) => {
    wrapper = mount(ConfirmDialog, { props: { visible: true, ...props }, attachTo: document.body })
    return document.querySelector<HTMLElement>('[data-testid="confirm-dialog"]')!
  }

  it('should show nothing while hidden', () => {
    wrapper = mount(ConfirmDialog, { attachTo: document.body })
    expect(document.querySelector('[data-testid="confirm-dialog"]')).toBeNull()
  })

  it('should show the default title and the given content in the chosen theme', () => {
    const overlay = open({ content: '您有 3 个任务', isDarkTheme: false })
    expect(overlay.querySelector('.confirm-title')!.textContent).toBe('提示')
    expect(overlay.querySelector('.confirm-content')!.textContent).toBe('您有 3 个任务')
    expect(overlay.querySelector('.confirm-card')!.classList.contains('light')).toBe(true)
  })

  it('should tell confirm from cancel, and treat a click beside the card as cancel', async () => {
    const overlay = open()
    const [cancel, ok] = overlay.querySelectorAll('button')
    ok.click()
    cancel.click()
    overlay.querySelector<HTMLElement>('.confirm-card')!.click()
    overlay.click()
    await wrapper!.vm.$nextTick()
    expect(wrapper!.emitted('confirm')).toHaveLength(1)
    expect(wrapper!.emitted('cancel')).toHaveLength(2)
  })
})
