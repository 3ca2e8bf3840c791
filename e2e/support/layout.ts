// Geometry of elements that animate into place (the UI library's dialogs zoom in as they open).
import type { Locator } from '@playwright/test'

/** The element's box once it has stopped moving: a box measured mid-animation is off. */
export async function settledBox(element: Locator) {
  let box = await element.boundingBox()
  for (;;) {
    await element.page().waitForTimeout(100)
    const now = await element.boundingBox()
    if (now && JSON.stringify(now) === JSON.stringify(box)) return now
    box = now
  }
}
