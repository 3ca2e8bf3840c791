import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'

const opened: string[] = []
vi.mock('@/bridge', () => ({ win: { openURL: (url: string) => opened.push(url) } }))

const { default: FaqSection } = await import('./FaqSection.vue')

const items = [
  { id: 1, title: '新手入门图文教程', url: 'http://127.0.0.1:9000/help/guide.html', content: '' },
  { id: 2, title: '剪辑速度太慢怎么办？', url: '  ', content: '打开GPU加速。' },
  { id: 3, title: '坏链接', url: 'file:///etc/passwd', content: '' },
]

async function clickTitle(wrapper: ReturnType<typeof mount>, id: number) {
  await wrapper.find(`[data-faq-id="${id}"] .n-collapse-item__header-main`).trigger('click')
  await nextTick()
}

describe('FaqSection', () => {
  it('should open a linked answer in the browser and show the link hint', async () => {
    const wrapper = mount(FaqSection, { props: { items } })
    await clickTitle(wrapper, 1)
    expect(opened).toEqual(['http://127.0.0.1:9000/help/guide.html'])
    expect(wrapper.find('[data-faq-id="1"]').text()).toContain('这是一个外部链接，点击标题即可打开')
  })

  it('should unfold a plain answer without opening anything', async () => {
    opened.length = 0
    const wrapper = mount(FaqSection, { props: { items } })
    await clickTitle(wrapper, 2)
    expect(opened).toEqual([])
    expect(wrapper.find('[data-faq-id="2"]').text()).toContain('打开GPU加速。')
  })

  it('should refuse to hand a non-web address to the system', async () => {
    opened.length = 0
    const wrapper = mount(FaqSection, { props: { items } })
    await clickTitle(wrapper, 3)
    expect(opened).toEqual([])
  })
})
