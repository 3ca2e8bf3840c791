import { describe, expect, it } from 'vitest'
import {
  blurRegion,
  clampToBox,
  regionOfRows,
  regionOnScreen,
  selectionBetween,
  selectionInSource,
  selectionOnScreen,
} from './blurRegion'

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

describe('regionOnScreen', () => {
  const shown = (naturalHeight: number, width: number, height: number) => ({ naturalHeight, width, height })

  it.each([
    // rows 745..907 less the margins are rows 750..900: 250..300 on a third-size frame
    { name: 'a third-size frame', band: { top: 745, height: 162 }, picture: shown(1080, 640, 360), sel: { x: 0, y: 250, width: 640, height: 50 } },
    { name: 'the same size', band: { top: 95, height: 42 }, picture: shown(720, 1280, 720), sel: { x: 0, y: 100, width: 1280, height: 30 } },
    { name: 'a band at the very top', band: { top: 0, height: 40 }, picture: shown(360, 640, 360), sel: { x: 0, y: 5, width: 640, height: 28 } },
    // a band reaching below the picture is cut at its bottom edge
    { name: 'a band past the bottom', band: { top: 340, height: 40 }, picture: shown(360, 640, 360), sel: { x: 0, y: 345, width: 640, height: 15 } },
  ])('should lay $name across the whole width', ({ band, picture, sel }) => {
    expect(regionOnScreen(band, picture)).toEqual(sel)
  })

  it('should draw nothing on a picture not measured yet', () => {
    expect(regionOnScreen({ top: 100, height: 40 }, shown(0, 0, 0))).toEqual({ x: 0, y: 0, width: 0, height: 0 })
  })

  // A found band confirmed unchanged must come back as it was, whatever the frame's size on screen.
  it.each([
    { natural: 1080, shown: 360 },
    { natural: 1080, shown: 487.3 },
    { natural: 360, shown: 293.7 },
    { natural: 2160, shown: 411.25 },
  ])('should give a band back through the screen on a $natural-row frame shown $shown high', ({ natural, shown: height }) => {
    for (const band of [{ top: 0, height: 30 }, { top: 3, height: 20 }, { top: 287, height: 49 }, { top: natural - 60, height: 55 }]) {
      const onScreen = regionOnScreen(band, { naturalHeight: natural, width: 640, height })
      expect(blurRegion(onScreen, natural, height), JSON.stringify(band)).toEqual(band)
    }
  })

  it('should keep a drawn selection on its rows when the frame is shown at another size', () => {
    const drawn = { x: 20, y: 250, width: 300, height: 50 }
    const source = selectionInSource(drawn, { naturalHeight: 1080, width: 640, height: 360 })
    expect(selectionOnScreen(source, { naturalHeight: 1080, width: 1280, height: 720 })).toEqual({ x: 40, y: 500, width: 600, height: 100 })
    expect(regionOfRows(source.y, source.height)).toEqual(blurRegion(drawn, 1080, 360))
  })
})
