import { describe, expect, it } from 'vitest'
import { localFilePrefix, mediaUrl } from './mediaUrl'

describe('mediaUrl', () => {
  const cases: [unknown, number | undefined, string][] = [
    ['', undefined, ''],
    [42, undefined, ''],
    [null, 7, ''],
    ['https://cdn.example/v.mp4', undefined, 'https://cdn.example/v.mp4'],
    ['https://cdn.example/v.mp4', 5, 'https://cdn.example/v.mp4?t=5'],
    ['HTTP://cdn.example/v.mp4', undefined, 'HTTP://cdn.example/v.mp4'],
    ['/home/me/httpdocs/a.mp4', undefined, `${localFilePrefix}%2Fhome%2Fme%2Fhttpdocs%2Fa.mp4`],
    ['/home/u/http/clip.mp4', 3, `${localFilePrefix}%2Fhome%2Fu%2Fhttp%2Fclip.mp4&t=3`],
    ['data/https_cache/a.mp4', undefined, `${localFilePrefix}data%2Fhttps_cache%2Fa.mp4`],
    [`${localFilePrefix}%2Fa.mp4`, 9, `${localFilePrefix}%2Fa.mp4?t=9`],
    ['  /data/影片 1.mp4 ', undefined, `${localFilePrefix}%2Fdata%2F%E5%BD%B1%E7%89%87%201.mp4`],
    ['output/a&b.mp4', 12, `${localFilePrefix}output%2Fa%26b.mp4&t=12`],
  ]
  it.each(cases)('should turn %j (bust %j) into %j', (value, bust, want) => {
    expect(mediaUrl(value, bust)).toBe(want)
  })
})
