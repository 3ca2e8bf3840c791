import { describe, expect, it } from 'vitest'
import { clampOffset, offsetOf, positionYOf, startingPositionY } from './positionDrag'

describe('positionDrag', () => {
  it.each([
    { name: 'inside the picture', offset: 120, offsetAfter: 120 },
    { name: 'above the picture stops at the top', offset: -30, offsetAfter: 0 },
    { name: 'below the picture stops with the sample bottom at the picture bottom', offset: 500, offsetAfter: 360 - 26 },
  ])('should clamp a drag $name', ({ offset, offsetAfter }) => {
    expect(clampOffset(offset, 360, 26)).toBe(offsetAfter)
  })

  it('should round the stored percentage to two decimals', () => {
    expect(positionYOf(100, 360)).toBe(27.78)
    expect(positionYOf(0, 360)).toBe(0)
    expect(positionYOf(50, 0)).toBe(0)
  })

  it('should start an unplaced subtitle at 65 % and keep a placed one', () => {
    expect(startingPositionY(0)).toBe(65)
    expect(startingPositionY(10)).toBe(10)
    expect(offsetOf(10, 360)).toBe(36)
  })
})
