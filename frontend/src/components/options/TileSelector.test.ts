import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import TileSelector from './TileSelector.vue'

const tiles = (n: number) => Array.from({ length: n }, (_, i) => ({ id: i + 1, name: `选项${i + 1}` }))

describe('TileSelector', () => {
  it.each([
    [1, 2],
    [2, 2],
    [3, 3],
    [4, 4],
    [8, 4],
  ])('should lay %i tiles out in %i columns', (count, columns) => {
    const wrapper = mount(TileSelector, { props: { list: tiles(count) } })
    expect(wrapper.get('[data-testid="tile-grid"]').attributes('style')).toContain(`repeat(${columns}, minmax(0, 1fr))`)
  })

  it('should mark the tile of the value and emit a clicked tile\'s id as value and change', async () => {
    const list = [{ id: 'top', name: '顶部' }, { id: 'lower', name: '中下' }]
    const wrapper = mount(TileSelector, { props: { list, modelValue: 'lower', title: '字幕位置' } })
    expect(wrapper.text()).toContain('字幕位置')
    expect(wrapper.findAll('.tile.active').map((t) => t.text())).toEqual(['中下'])
    await wrapper.get('[data-testid="tile-top"]').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['top']])
    expect(wrapper.emitted('change')).toEqual([['top']])
  })
})
