import { describe, expect, it } from 'vitest'
import type { Material } from '@/api/materials'
import { useSelection } from './useSelection'

const material = (id: number, parsestatus = 0): Material => ({ id, path: `/v/${id}.mp4`, remarks: '', parsestatus, parsedata: '', status: 0 })
const page1 = [material(1), material(2), material(3)]
const page2 = [material(11), material(12)]
const ids = (s: ReturnType<typeof useSelection>) => s.selected.value.map((m) => m.id)

describe('useSelection', () => {
  it('should select a page and then deselect only that page, keeping other pages', () => {
    const s = useSelection()
    s.toggle(page2[0])
    s.toggle(page1[1])
    expect(s.togglePage(page1)).toBe(true)
    expect(ids(s).sort((a, b) => a - b)).toEqual([1, 2, 3, 11])
    expect(s.togglePage(page1)).toBe(false)
    expect(ids(s)).toEqual([11])
  })

  it('should toggle single materials and clear everything', () => {
    const s = useSelection()
    s.toggle(page1[0])
    s.toggle(page1[1])
    s.toggle(page1[0])
    expect(ids(s)).toEqual([2])
    expect(s.count.value).toBe(1)
    s.clear()
    expect(s.count.value).toBe(0)
  })

  it('should take fresher records from a reload and keep those not listed', () => {
    const s = useSelection()
    s.toggle(page1[0])
    s.toggle(page2[0])
    s.refresh([material(1, 2), material(5)])
    expect(s.selected.value.map((m) => [m.id, m.parsestatus])).toEqual([[1, 2], [11, 0]])
  })
})
