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

// Scaling a row to the screen and back is not exact in floating point: 799.9999999 is row 800.
const rowTolerance = 1e-6
function snapToRow(v: number): number {
  const row = Math.round(v)
  return Math.abs(v - row) < rowTolerance ? row : v
}

/**
 * The band for a selection whose top `y` and height `h` are already in source rows, with a margin of
 * 5 rows above and about 12 below so that the blur covers the burnt-in text's anti-aliased edges. A
 * band that would start above the picture starts at row 0 and keeps its bottom edge.
 */
export function regionOfRows(y: number, h: number): BlurRegion {
  const top = Math.floor(snapToRow(y)) - 5
  const height = Math.ceil(snapToRow(h)) + (Number.isInteger(snapToRow(y)) ? 0 : 1) + 12
  if (top >= 0) return { top, height }
  return { top: 0, height: height + top }
}

/** The band in source-video pixels for a selection drawn on a picture shown `displayedHeight` pixels high. */
export function blurRegion(selection: Selection, naturalHeight: number, displayedHeight: number): BlurRegion | null {
  if (naturalHeight <= 0 || displayedHeight <= 0) return null
  if (selection.width === 0 && selection.height === 0) return null
  const toSource = (v: number) => (v * naturalHeight) / displayedHeight
  return regionOfRows(toSource(selection.y), toSource(selection.height))
}

/**
 * The selection, in source pixels and across the whole width, that gives `region` back: the margins
 * of regionOfRows taken off again. A band too thin to hold a text row keeps one row.
 */
export function selectionOfRegion(region: BlurRegion): Selection {
  return { x: 0, y: region.top + 5, width: Number.POSITIVE_INFINITY, height: Math.max(region.height - 12, 1) }
}

export type Edge = 'top' | 'bottom'

/** The selection with its top or bottom edge moved to `row`, the other edge kept; never thinner than `thinnest`. */
export function withEdgeAt(selection: Selection, edge: Edge, row: number, thinnest: number): Selection {
  const bottom = selection.y + selection.height
  if (edge === 'top') {
    const top = Math.min(row, bottom - thinnest)
    return { ...selection, y: top, height: bottom - top }
  }
  return { ...selection, height: Math.max(row, selection.y + thinnest) - selection.y }
}

/** How a key frame is shown: its rows in the file and its size on screen. */
export interface ShownPicture {
  naturalHeight: number
  width: number
  height: number
}

/** A selection kept in source pixels as it lies on the shown picture, cut at the picture's edges. */
export function selectionOnScreen(source: Selection, picture: ShownPicture): Selection {
  const { naturalHeight, width, height } = picture
  if (naturalHeight <= 0 || height <= 0) return emptySelection()
  // Multiplying before dividing keeps whole pixels whole.
  const toScreen = (v: number) => (v * height) / naturalHeight
  const x = Math.min(toScreen(source.x), width)
  const y = Math.min(toScreen(source.y), height)
  return { x, y, width: Math.min(toScreen(source.width), width - x), height: Math.min(toScreen(source.height), height - y) }
}

/** A selection drawn on the shown picture, in source pixels. */
export function selectionInSource(shown: Selection, picture: ShownPicture): Selection {
  const { naturalHeight, height } = picture
  if (naturalHeight <= 0 || height <= 0) return emptySelection()
  const toSource = (v: number) => (v * naturalHeight) / height
  return { x: toSource(shown.x), y: toSource(shown.y), width: toSource(shown.width), height: toSource(shown.height) }
}

/** Where a band in source pixels lies on the shown picture: the inverse of blurRegion, across the whole width. */
export function regionOnScreen(region: BlurRegion, picture: ShownPicture): Selection {
  return selectionOnScreen(selectionOfRegion(region), picture)
}
