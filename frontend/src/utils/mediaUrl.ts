import { pageKey } from '@/bridge/transport'

// Local files reach the page through the loopback resource server, which serves only callers that
// present this run's key; remote addresses pass unchanged.
export const localFilePrefix = 'http://127.0.0.1:31321/file?file='

export function mediaUrl(value: unknown, cacheBust?: number): string {
  if (typeof value !== 'string' || value === '') return ''
  const bust = cacheBust === undefined ? '' : String(cacheBust)
  if (value.includes('http') || value.includes(localFilePrefix)) {
    return bust ? `${value}?t=${bust}` : value
  }
  const key = pageKey() ? `&key=${encodeURIComponent(pageKey())}` : ''
  const url = localFilePrefix + encodeURIComponent(value.trim()) + key
  return bust ? `${url}&t=${bust}` : url
}
