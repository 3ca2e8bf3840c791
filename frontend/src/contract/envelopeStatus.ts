// The "status" of the cloud's answer envelope and of the backend's own status record, as
// lib/contract/envelope_status.hpp declares them (a backend test holds the two together). Keep one
// `name: code` pair per entry.
export const EnvelopeStatus = { ok: 2, failed: 1, loginExpired: 99, cloneOk: 200, needCaptcha: 66 } as const

export type EnvelopeStatusCode = (typeof EnvelopeStatus)[keyof typeof EnvelopeStatus]
