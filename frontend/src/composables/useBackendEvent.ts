import { onBeforeUnmount } from 'vue'
import { events, type EventHandler } from '@/bridge'

/** Subscribes to a backend event for as long as the calling component lives. */
export function useBackendEvent(name: string, handler: EventHandler) {
  events.on(name, handler)
  onBeforeUnmount(() => events.off(name, handler))
}
