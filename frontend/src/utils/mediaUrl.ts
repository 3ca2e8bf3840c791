import { pageKey } from '@/bridge/transport'

// Local files reach the page through the loopback resource server, which serves only callers that
// present this run's key; remote addresses (and addresses already made here) pass unchanged. Only the
// scheme makes an address: a local path may well contain "http" (/home/me/httpdocs/a.mp4).
export const localFilePrefix = 'http://127.0.0.1:31321/file?file='

const webAddress = /^https?:\/\//i

export function mediaUrl(value: unknown, cacheBust?: number): string {
  if (typeof value !== 'string' || value === '') return ''
  const bust = cacheBust === undefined ? '' : String(cacheBust)
  if (webAddress.test(value.trim())) {
    return bust ? `${value}?t=${bust}` : value
  }
  const key = pageKey() ? `&key=${encodeURIComponent(pageKey())}` : ''
  const url = localFilePrefix + encodeURIComponent(value.trim()) + key
  return bust ? `${url}&t=${bust}` : url
}
