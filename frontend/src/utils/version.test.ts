import { describe, expect, it } from 'vitest'
import { isNewerVersion } from './version'

describe('isNewerVersion', () => {
  const cases: [string, string, boolean][] = [
    ['2.2.10', '2.2.2', true],
    ['2.2', '2.2.0', false],
    ['2.2.0', '2.2', false],
    ['2.3', '2.2.9', true],
    ['2.2.2', '2.2.2', false],
    ['2.2.1', '2.2.2', false],
    ['3', '2.99.99', true],
    ['2.2.x', '2.2.0', false],
    ['2.2.x', '2.2.1', false],
    ['2.2.1', '2.2.beta', true],
    ['', '0.0.1', false],
    ['10.0', '9.9', true],
  ]
  it.each(cases)('should find %j newer than %j: %j', (cloud, running, want) => {
    expect(isNewerVersion(cloud, running)).toBe(want)
  })
})
