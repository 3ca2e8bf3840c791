import { describe, expect, it } from 'vitest'
import { readTask } from './taskRecord'

const stored = (fields: Record<string, unknown>) => ({
  id: 12,
  videoid: 3,
  status: 'SUCCESS',
  plan: 1,
  voicetype: 2,
  video: { id: 3, path: '/films/第一集.mp4', remarks: '第一集' },
  ...fields,
})

describe('readTask', () => {
  it('should merge the JSON texts of a stored task and keep its id for the submit', () => {
    const loaded = readTask(stored({
      subtitle: JSON.stringify({ blur: 1, blurtop: 200, blurheight: 40, position: 'customize', positionY: 70 }),
      voicedeploy: JSON.stringify({ clone_name: 'clone_x.wav', name: '旁白' }),
      reference: '[4,5]',
      channel: '[2]',
      describe: '幽默',
    }))
    expect(loaded.form).toMatchObject({ id: 12, plan: 1, voicetype: 2, reference: [4, 5], describe: '幽默', channel: null })
    expect(loaded.subtitle).toMatchObject({ blur: 1, blurtop: 200, position: 'customize', positionY: 70, fontsize: 60 })
    expect(loaded.deploy).toMatchObject({ clone_name: 'clone_x.wav', name: '旁白', voicerate: 1.1 })
    expect(loaded.channels).toEqual([2])
    expect(loaded.video).toEqual({ id: 3, path: '/films/第一集.mp4' })
  })

  it.each([
    ['damaged text', '[1,'],
    ['an object', '{"a":1}'],
    ['empty text', ''],
    ['null', null],
  ])('should read a channel of %s as none', (_name, channel) => {
    expect(readTask(stored({ channel })).channels).toEqual([])
  })

  it.each([
    ['empty text', ''],
    ['damaged text', '[1'],
  ])('should read a reference of %s as an empty list', (_name, reference) => {
    expect(readTask(stored({ reference })).form.reference).toEqual([])
  })

  it('should keep the default settings when the texts are missing or damaged', () => {
    const loaded = readTask(stored({ subtitle: '', voicedeploy: '{broken' }))
    expect(loaded.subtitle.position).toBe('lower')
    expect(loaded.subtitle.blur).toBe(0)
    expect(loaded.deploy.voicerate).toBe(1.1)
  })

  it.each([
    [1344, 768, 2],
    [768, 1344, 3],
    [1000, 500, 0],
    [0, 0, 0],
  ])('should take the aspect of %ix%i as %i', (width, height, aspect) => {
    expect(readTask(stored({ width, height })).form.aspect).toBe(aspect)
  })
})
