import { describe, expect, it, vi } from 'vitest'
import { pageLoader } from './menu'

const page = { default: { name: 'Page' } }

describe('pageLoader', () => {
  it('gives a caller who asks while the page is being read that same read, not a second one', async () => {
    const read = vi.fn(() => Promise.resolve(page))
    const load = pageLoader(read)
    const [early, click] = [load(), load()]
    expect(click).toBe(early)
    expect(await click).toBe(page)
    expect(await load()).toBe(page)
    expect(read).toHaveBeenCalledTimes(1)
  })

  it('reads a page afresh after a failed read, and the failure reaches the caller', async () => {
    const read = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce(page)
    const load = pageLoader(read)
    await expect(load()).rejects.toThrow('offline')
    expect(await load()).toBe(page)
    expect(read).toHaveBeenCalledTimes(2)
  })
})
