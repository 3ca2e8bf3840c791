// A panel fixed above the page that the user moves by dragging and may resize by a corner handle. The
// document-level mouse handlers live only while a drag runs and go with the component at the latest.
import { onBeforeUnmount, reactive } from 'vue'

export interface PanelBox {
  left: number
  top: number
  width: number
  height: number
}

export interface PanelLimits {
  minWidth: number
  minHeight: number
}

// Presses on these keep their own meaning (typing, clicking, seeking the video) instead of moving the panel.
const ownPress = 'input, textarea, button, video, a, select, [role="button"], .n-base-selection, .no-drag'

/** Above every layer on the page now, so a panel opened over a dialog is not hidden behind it. */
/** The panel's place, size and layer as an element style; `height` replaces the box's (a folded panel's 'auto'). */
export function panelStyle(box: PanelBox, zIndex: number, height = `${box.height}px`) {
  return { left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height, zIndex }
}

export function topLayerZIndex(): number {
  let top = 2000
  for (const el of Array.from(document.body.children)) {
    const z = Number.parseInt(getComputedStyle(el).zIndex, 10)
    if (Number.isFinite(z) && z > top) top = z
  }
  return top + 1
}

export function useFloatingPanel(initial: PanelBox, limits: PanelLimits = { minWidth: 320, minHeight: 180 }) {
  const box = reactive<PanelBox>({ ...initial })
  const layer = reactive({ zIndex: 2001 })
  let release: (() => void) | null = null

  function follow(event: MouseEvent, move: (dx: number, dy: number) => void) {
    release?.()
    const x = event.clientX
    const y = event.clientY
    const onMove = (e: MouseEvent) => move(e.clientX - x, e.clientY - y)
    const onUp = () => release?.()
    document.addEventListener('mousemove', onMove)
    document.addEventListener('mouseup', onUp)
    release = () => {
      document.removeEventListener('mousemove', onMove)
      document.removeEventListener('mouseup', onUp)
      release = null
    }
    event.preventDefault()
  }

  function startDrag(event: MouseEvent) {
    if (event.button !== 0 || (event.target as Element | null)?.closest?.(ownPress)) return
    const { left, top } = box
    follow(event, (dx, dy) => {
      box.left = left + dx
      // The header must stay reachable, or the panel could not be dragged back.
      box.top = Math.max(0, top + dy)
    })
  }

  function startResize(event: MouseEvent) {
    if (event.button !== 0) return
    event.stopPropagation()
    const { width, height } = box
    follow(event, (dx, dy) => {
      box.width = Math.max(limits.minWidth, width + dx)
      box.height = Math.max(limits.minHeight, height + dy)
    })
  }

  /** Puts the panel 20 pixels from the right edge of the window. */
  function dockRight() {
    box.left = (document.documentElement.clientWidth || window.innerWidth) - box.width - 20
  }

  function raise() {
    layer.zIndex = topLayerZIndex()
  }

  onBeforeUnmount(() => release?.())

  return { box, layer, startDrag, startResize, dockRight, raise }
}
