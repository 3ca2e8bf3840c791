// A stand-in for the bridge's `events` in unit tests: handlers subscribe as on the real bridge, and the
// test plays the backend with `emit`.
import type { BackendEventName, BackendEvents } from '@/bridge'

type Handler = (...args: any[]) => void

export interface FakeBackendEvents {
  on(name: BackendEventName, fn: Handler): void
  off(name: BackendEventName, fn?: Handler): void
  emit<K extends BackendEventName>(name: K, ...payload: BackendEvents[K]): void
  /** How many handlers listen to `name` now. */
  listeners(name: BackendEventName): number
}

export function fakeBackendEvents(): FakeBackendEvents {
  const handlers = new Map<string, Handler[]>()
  return {
    on: (name, fn) => void handlers.set(name, [...(handlers.get(name) ?? []), fn]),
    off: (name, fn) => void handlers.set(name, fn ? (handlers.get(name) ?? []).filter((h) => h !== fn) : []),
    emit: (name, ...payload) => (handlers.get(name) ?? []).forEach((fn) => fn(...payload)),
    listeners: (name) => handlers.get(name)?.length ?? 0,
  }
}
