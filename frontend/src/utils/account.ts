// The account shown in the title bar, and how pushed changes of it are merged.
import type { AccountRecord } from '@/types/account'

export type Account = AccountRecord

function differs(a: unknown, b: unknown): boolean {
  if (typeof a === 'object' && a !== null) return JSON.stringify(a) !== JSON.stringify(b)
  return a !== b
}

/**
 * Copies every field of a pushed account record that differs into the shown account. A record of another
 * account (a stale push after switching users) is ignored. Returns whether anything changed.
 */
export function mergeAccountChange(shown: Account, change: unknown): boolean {
  if (typeof change !== 'object' || change === null) return false
  const incoming = change as Account
  if (shown.id === undefined || incoming.id !== shown.id) return false
  let changed = false
  for (const [key, value] of Object.entries(incoming)) {
    if (differs(value, shown[key])) {
      shown[key] = value
      changed = true
    }
  }
  return changed
}

export function isLoggedIn(account: Account): boolean {
  return typeof account.acc === 'string' && account.acc !== ''
}
