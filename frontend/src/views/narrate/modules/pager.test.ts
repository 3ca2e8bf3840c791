import { describe, expect, it } from 'vitest'
import { clampPage, lastPage } from './pager'

describe('clampPage', () => {
  it.each([
    // page, previous total, size, expected
    [1, 0, 8, 1],
    [3, 0, 8, 1],
    [3, 17, 8, 3],
    [3, 16, 8, 2],
    [5, 17, 8, 3],
    [0, 17, 8, 1],
    [-2, 17, 8, 1],
    [2, 10, 10, 1],
    [2, 11, 10, 2],
  ])('should clamp page %i with total %i and size %i to %i', (page, total, size, want) => {
    expect(clampPage(page, total, size)).toBe(want)
  })

  it('should keep at least one page for a missing total', () => {
    expect(lastPage(Number.NaN, 8)).toBe(1)
    expect(lastPage(9, 0)).toBe(1)
  })
})
