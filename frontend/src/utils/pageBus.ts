// The page's own publish/subscribe bus (not the backend's events): handlers of a name run in the order
// they subscribed. The frame uses "menu_select" with a menu key to switch pages.
type Handler = (payload: string) => void

const handlers = new Map<string, Handler[]>()

export const pageBus = {
  on(name: string, fn: Handler) {
    handlers.set(name, [...(handlers.get(name) ?? []), fn])
  },
  off(name: string, fn: Handler) {
    handlers.set(name, (handlers.get(name) ?? []).filter((h) => h !== fn))
  },
  emit(name: string, payload: string) {
    for (const fn of handlers.get(name) ?? []) fn(payload)
  },
}
