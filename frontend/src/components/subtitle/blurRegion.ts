// The blur band: a rectangle drawn over the shown key frame, turned into whole rows of the source video.

export interface Point {
  x: number
  y: number
}

export interface Selection {
  x: number
  y: number
  width: number
  height: number
}

export interface BlurRegion {
  top: number
  height: number
}

/** Below this many display pixels in either direction a drag counts as a slip, not a selection. */
export const minSelectionSize = 10

export const emptySelection = (): Selection => ({ x: 0, y: 0, width: 0, height: 0 })

/** The pointer inside the picture container: a drag that leaves it stops at its edges. */
export function clampToBox(p: Point, width: number, height: number): Point {
  return { x: Math.min(Math.max(p.x, 0), width), y: Math.min(Math.max(p.y, 0), height) }
}

/** The rectangle between two corners, whichever way it was drawn. */
export function rectBetween(start: Point, end: Point): Selection {
  return {
    x: Math.min(start.x, end.x),
    y: Math.min(start.y, end.y),
    width: Math.abs(end.x - start.x),
    height: Math.abs(end.y - start.y),
  }
}

/** The rectangle between two corners, or the empty selection when it is too thin to mean anything. */
export function selectionBetween(start: Point, end: Point): Selection {
  const rect = rectBetween(start, end)
  return rect.width < minSelectionSize || rect.height < minSelectionSize ? emptySelection() : rect
}

/**
 * The band in source-video pixels, with a margin of 5 rows above and about 12 below so that the
 * blur covers the burnt-in text's anti-aliased edges. A band that would start above the picture
 * starts at row 0 and keeps its bottom edge.
 */
export function blurRegion(selection: Selection, naturalHeight: number, displayedHeight: number): BlurRegion | null {
  if (naturalHeight <= 0 || displayedHeight <= 0) return null
  if (selection.width === 0 && selection.height === 0) return null
  const y = (selection.y * naturalHeight) / displayedHeight
  const h = (selection.height * naturalHeight) / displayedHeight
  const top = Math.floor(y) - 5
  const height = Math.ceil(h) + (Number.isInteger(y) ? 0 : 1) + 12
  if (top >= 0) return { top, height }
  return { top: 0, height: height + top }
}
