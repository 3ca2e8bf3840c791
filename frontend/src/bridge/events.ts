// The bridge delivers the contract's events (src/contract/events.ts); a handler receives the payload its
// name carries.
import type { BackendEventName, BackendEvents } from '@/contract'

export type { BackendEventName, BackendEvents } from '@/contract'
export type { TaskStatus } from '@/contract'

export type BackendHandler<K extends BackendEventName> = (...data: BackendEvents[K]) => void
