// Named clip presets: what a preset holds, how the backend's text is read and written, and how a
// preset is made from the dialog's state and applied back to it.
import type { SubtitleSettings, TaskForm, VoiceSettings } from '@/types/taskForm'

export type PresetParam = Omit<TaskForm, 'id' | 'videoid'>

export interface ClipPreset {
  /** Creation time in milliseconds; unique within the list. */
  id: number
  time: string
  name: string
  param: PresetParam
  subtitle: SubtitleSettings
  deploy: VoiceSettings
  channel: number[]
}

/** The dialog state a preset is made from and applied to. */
export interface PresetState {
  form: TaskForm
  subtitle: SubtitleSettings
  deploy: VoiceSettings
  channels: number[]
}

/** Reads the backend's text; an empty text holds no presets, a damaged one throws. */
export function parsePresets(text: string): ClipPreset[] {
  if (!text || !text.trim()) return []
  const parsed = JSON.parse(text)
  const configs = parsed && typeof parsed === 'object' ? parsed.configs : undefined
  return Array.isArray(configs) ? configs.filter((p) => p && typeof p === 'object') : []
}

export function serializePresets(list: ClipPreset[]): string {
  return JSON.stringify({ configs: list })
}

function twoDigits(n: number): string {
  return String(n).padStart(2, '0')
}

/** The preset's name, else "配置 3月5日 09:07" from its creation time. */
export function presetLabel(preset: Pick<ClipPreset, 'id' | 'time' | 'name'>): string {
  if (preset.name) return preset.name
  const created = new Date(preset.time || preset.id)
  const when = Number.isNaN(created.getTime()) ? new Date(preset.id) : created
  return `配置 ${when.getMonth() + 1}月${when.getDate()}日 ${twoDigits(when.getHours())}:${twoDigits(when.getMinutes())}`
}

function copy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value))
}

/** A new preset that never shares its id with an older one, even when saved in the same millisecond. */
export function createPreset(name: string, state: PresetState, existing: ClipPreset[], now = new Date()): ClipPreset {
  const taken = new Set(existing.map((p) => p.id))
  let id = now.getTime()
  while (taken.has(id)) id++
  const { id: _id, videoid: _videoid, ...param } = copy(state.form)
  return {
    id,
    time: now.toISOString(),
    name,
    param,
    subtitle: copy(state.subtitle),
    deploy: copy(state.deploy),
    channel: [...state.channels],
  }
}

/** The dialog state with the preset laid over it; the edited task's id and video stay. */
export function applyPreset(preset: ClipPreset, state: PresetState): PresetState {
  const { id: _id, videoid: _videoid, ...param } = (preset.param ?? {}) as Partial<TaskForm>
  const subtitle = { ...state.subtitle, ...copy(preset.subtitle ?? {}) } as SubtitleSettings
  subtitle.blur = Number(subtitle.blur) === 1 ? 1 : 0
  return {
    form: { ...state.form, ...copy(param) },
    subtitle,
    deploy: { ...state.deploy, ...copy(preset.deploy ?? {}) },
    channels: Array.isArray(preset.channel) ? preset.channel.map(Number) : [],
  }
}
