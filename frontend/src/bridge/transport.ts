// Placeholder until the bridge transport lands: every call fails with a clear text.
import type { EventHandler, WindowOp } from './types'

export function call<T>(service: string, method: string, ..._args: unknown[]): Promise<T> {
  return Promise.reject(new Error(`bridge not available: ${service}.${method}`))
}

export const events = {
  on(_name: string, _fn: EventHandler): void {},
  off(_name: string, _fn?: EventHandler): void {},
  emit(_name: string, ..._data: unknown[]): void {},
}

export function windowOp(_op: WindowOp, ..._args: unknown[]): void {}
