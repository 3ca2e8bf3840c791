import { describe, expect, it } from 'vitest'
import { applyPreset, createPreset, parsePresets, presetLabel, serializePresets, type PresetState } from './presets'
import { defaultSubtitleSettings, defaultTaskForm, defaultVoiceSettings } from '@/types/taskForm'

function state(): PresetState {
  return { form: defaultTaskForm(), subtitle: defaultSubtitleSettings(), deploy: defaultVoiceSettings(), channels: [] }
}

describe('presetLabel', () => {
  it.each([
    [{ id: 1, time: '', name: '周更短剧' }, '周更短剧'],
    [{ id: new Date(2026, 2, 5, 9, 7).getTime(), time: new Date(2026, 2, 5, 9, 7).toISOString(), name: '' }, '配置 3月5日 09:07'],
    [{ id: new Date(2026, 11, 31, 23, 59).getTime(), time: '', name: '' }, '配置 12月31日 23:59'],
  ])('should label %o as %s', (preset, label) => {
    expect(presetLabel(preset)).toBe(label)
  })
})

describe('preset storage', () => {
  it.each([
    ['', 0],
    ['{"configs":[]}', 0],
    ['{"configs":[{"id":1,"name":"a"},null]}', 1],
    ['{"other":1}', 0],
  ])('should read %s as %i presets', (text, count) => {
    expect(parsePresets(text)).toHaveLength(count)
  })

  it('should throw on a damaged text so the caller can report it', () => {
    expect(() => parsePresets('{"configs":')).toThrow()
  })

  it('should keep two presets of the same name saved in the same millisecond', () => {
    const now = new Date(2026, 0, 1)
    const first = createPreset('同名', state(), [], now)
    const second = createPreset('同名', state(), [first], now)
    expect(second.id).not.toBe(first.id)
    expect(parsePresets(serializePresets([second, first])).map((p) => p.name)).toEqual(['同名', '同名'])
  })
})

describe('createPreset and applyPreset', () => {
  it('should leave the task id and video out and copy the settings', () => {
    const s = state()
    s.form.id = 5
    s.form.videoid = 9
    s.form.plan = 3
    s.subtitle.blur = 1
    s.channels = [4, 2]
    const preset = createPreset('带模糊', s, [])
    expect(preset.param).not.toHaveProperty('id')
    expect(preset.param).not.toHaveProperty('videoid')
    s.subtitle.fontsize = 99
    expect(preset.subtitle.fontsize).toBe(60)
    expect(preset.channel).toEqual([4, 2])
  })

  it('should apply over the current state, keeping an edited task id and taking the channels or none', () => {
    const saved = state()
    saved.form.voicetype = 2
    saved.subtitle.blur = 1
    saved.deploy.clone_name = 'clone_a.wav'
    const preset = createPreset('克隆', saved, [])
    const current = state()
    current.form.id = 77
    current.channels = [1]
    const applied = applyPreset(preset, current)
    expect(applied.form).toMatchObject({ id: 77, voicetype: 2 })
    expect(applied.subtitle.blur).toBe(1)
    expect(applied.deploy.clone_name).toBe('clone_a.wav')
    expect(applied.channels).toEqual([])
  })
})
