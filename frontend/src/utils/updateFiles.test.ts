import { describe, expect, it } from 'vitest'
import { hasUpdateFiles } from './updateFiles'

describe('hasUpdateFiles', () => {
  const cases: [unknown, boolean][] = [
    [undefined, false],
    ['', false],
    ['  ', false],
    ['[]', false],
    [' [ ] ', false],
    ['[{"url":"https://dl.example/app.zip","name":"app.zip"}]', true],
    ['https://dl.example/app.zip', true],
  ]
  it.each(cases)('should judge %j as %j', (value, want) => {
    expect(hasUpdateFiles(value)).toBe(want)
  })
})
