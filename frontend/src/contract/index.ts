// The vocabulary the page shares with the backend and the cloud: events, task statuses, envelope statuses.
export type * from './events'
export type * from './taskStatus'
export * from './envelopeStatus'
