// Where the sample subtitle sits over the key frame: an offset in display pixels from the picture's top,
// and the same place as a percentage of the picture height, which is what the task keeps.

/** A task that never chose a place starts the sample at 65 % of the picture. */
export const defaultPositionY = 65

export function startingPositionY(positionY: number | null | undefined): number {
  return positionY ? positionY : defaultPositionY
}

export function offsetOf(positionY: number, pictureHeight: number): number {
  return (positionY * pictureHeight) / 100
}

/** The sample never leaves the picture: its top stays at or below 0 and its bottom at or above the picture's bottom. */
export function clampOffset(offset: number, pictureHeight: number, sampleHeight: number): number {
  const lowest = Math.max(pictureHeight - sampleHeight, 0)
  return Math.min(Math.max(offset, 0), lowest)
}

export function positionYOf(offset: number, pictureHeight: number): number {
  if (pictureHeight <= 0) return 0
  return Math.round((offset / pictureHeight) * 100 * 100) / 100
}
