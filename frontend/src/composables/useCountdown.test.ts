import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { useCountdown } from './useCountdown'

describe('useCountdown', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('should count down by one each second and stop at zero', () => {
    const c = useCountdown(60)
    expect(c.running.value).toBe(false)
    c.start()
    expect(c.remaining.value).toBe(60)
    vi.advanceTimersByTime(1000)
    expect(c.remaining.value).toBe(59)
    vi.advanceTimersByTime(59_000)
    expect(c.remaining.value).toBe(0)
    expect(c.running.value).toBe(false)
    vi.advanceTimersByTime(5000)
    expect(c.remaining.value).toBe(0)
    expect(vi.getTimerCount()).toBe(0)
  })

  it('should restart from the full length without a second timer', () => {
    const c = useCountdown(10)
    c.start()
    vi.advanceTimersByTime(4000)
    c.start()
    expect(c.remaining.value).toBe(10)
    vi.advanceTimersByTime(1000)
    expect(c.remaining.value).toBe(9)
    expect(vi.getTimerCount()).toBe(1)
  })

  it('should stop its timer when its owner goes away', () => {
    const scope = effectScope()
    const c = scope.run(() => useCountdown(60))!
    c.start()
    scope.stop()
    expect(vi.getTimerCount()).toBe(0)
  })
})
