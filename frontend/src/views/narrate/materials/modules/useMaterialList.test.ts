import { describe, expect, it, vi } from 'vitest'

const answers = vi.hoisted(() => [] as ((value: any) => void)[])
vi.mock('@/api/materials', () => ({
  listMaterials: () => new Promise((resolve) => answers.push(resolve)),
  listClasses: async () => ({ status: 2, list: [] }),
}))

import { useMaterialList } from './useMaterialList'

const page = (...ids: number[]) => ({ status: 2, list: ids.map((id) => ({ id, parsestatus: 0 })), total: ids.length })

describe('useMaterialList', () => {
  it('should let only the newest of overlapping loads fill the grid', async () => {
    const m = useMaterialList()
    const first = m.load()
    const second = m.search()
    answers[1](page(2))
    await second
    answers[0](page(1))
    await first
    expect(m.list.value.map((x) => x.id)).toEqual([2])
    expect(m.query.page).toBe(1)
  })

  it('should empty the grid on a refused load and merge pushed fields into a listed material', async () => {
    answers.length = 0
    const m = useMaterialList()
    const load = m.load()
    answers[0](page(1, 2))
    await load
    m.merge({ id: 2, parsestatus: 2, remarks: '新备注' })
    m.merge({ id: 9, parsestatus: 2 })
    expect(m.list.value).toEqual([{ id: 1, parsestatus: 0 }, { id: 2, parsestatus: 2, remarks: '新备注' }])
    const refused = m.load()
    answers[1]({ status: 1, msg: '登录已过期' })
    await refused
    expect(m.list.value).toEqual([])
    expect(m.total.value).toBe(0)
  })
})
