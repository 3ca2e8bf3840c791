import { describe, expect, it } from 'vitest'
import { blurRegion, clampToBox, selectionBetween } from './blurRegion'

describe('blurRegion', () => {
  const band = (y: number, height: number) => ({ x: 20, y, width: 300, height })

  it.each([
    { name: 'half-size frame, 400→450', sel: band(400, 50), natural: 1080, shown: 540, region: { top: 795, height: 112 } },
    { name: 'same size', sel: band(100, 30), natural: 720, shown: 720, region: { top: 95, height: 42 } },
    // y = 151.5 has a fractional part: one more row; h = 15 exactly
    { name: 'fractional top adds a row', sel: band(101, 10), natural: 1080, shown: 720, region: { top: 146, height: 28 } },
    // y = 3 would start the band at row −2: it starts at row 0 and its 27 rows shrink to 25
    { name: 'top margin clamped at the first row, bottom kept', sel: band(2, 10), natural: 1080, shown: 720, region: { top: 0, height: 25 } },
  ])('should map $name to source rows', ({ sel, natural, shown, region }) => {
    expect(blurRegion(sel, natural, shown)).toEqual(region)
  })

  it('should give no region without a selection or without a picture', () => {
    expect(blurRegion({ x: 0, y: 0, width: 0, height: 0 }, 1080, 540)).toBeNull()
    expect(blurRegion(band(400, 50), 0, 0)).toBeNull()
  })
})

describe('selectionBetween', () => {
  it.each([
    { name: 'a slip of 8 × 40 is dropped', start: { x: 10, y: 10 }, end: { x: 18, y: 50 }, sel: { x: 0, y: 0, width: 0, height: 0 } },
    { name: 'a slip of 40 × 9 is dropped', start: { x: 10, y: 10 }, end: { x: 50, y: 19 }, sel: { x: 0, y: 0, width: 0, height: 0 } },
    { name: 'exactly 10 × 10 is kept', start: { x: 10, y: 10 }, end: { x: 20, y: 20 }, sel: { x: 10, y: 10, width: 10, height: 10 } },
    { name: 'drawn upwards and leftwards', start: { x: 300, y: 450 }, end: { x: 20, y: 400 }, sel: { x: 20, y: 400, width: 280, height: 50 } },
  ])('$name', ({ start, end, sel }) => {
    expect(selectionBetween(start, end)).toEqual(sel)
  })

  it('should keep the pointer inside the picture while drawing', () => {
    expect(clampToBox({ x: -5, y: 700 }, 640, 360)).toEqual({ x: 0, y: 360 })
  })
})
