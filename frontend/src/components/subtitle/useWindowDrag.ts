// A press on an element followed by moves and a release anywhere in the window: the pointer may leave
// the element while dragging. Listeners live only as long as the drag, and never beyond the component.
import { onBeforeUnmount } from 'vue'

export interface DragHandlers {
  move: (e: MouseEvent) => void
  end: (e: MouseEvent) => void
}

export function useWindowDrag() {
  let active: DragHandlers | null = null

  const onMove = (e: MouseEvent) => active?.move(e)
  const onUp = (e: MouseEvent) => {
    const handlers = active
    stop()
    handlers?.end(e)
  }

  function stop() {
    active = null
    window.removeEventListener('mousemove', onMove)
    window.removeEventListener('mouseup', onUp)
  }

  /** Starts a drag on a left-button press; other buttons are ignored. */
  function start(press: MouseEvent, handlers: DragHandlers) {
    if (press.button !== 0) return false
    press.preventDefault()
    stop()
    active = handlers
    window.addEventListener('mousemove', onMove)
    window.addEventListener('mouseup', onUp)
    return true
  }

  onBeforeUnmount(stop)
  return { start, stop }
}
