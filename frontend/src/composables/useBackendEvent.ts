import { onBeforeUnmount } from 'vue'
import { events, type BackendEventName, type BackendHandler } from '@/bridge'

/** Subscribes to a backend event for as long as the calling component lives. */
export function useBackendEvent<K extends BackendEventName>(name: K, handler: BackendHandler<K>) {
  events.on(name, handler)
  onBeforeUnmount(() => events.off(name, handler))
}
