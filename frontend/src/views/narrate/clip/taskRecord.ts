// Reading a stored task (the "/aigc/narrate/gettask" answer) back into the creation form: the
// subtitle, voice, reference and channel fields travel as JSON texts and may be empty or damaged.
import { aspectIdForSize } from './formRules'
import {
  defaultSubtitleSettings,
  defaultTaskForm,
  defaultVoiceSettings,
  type ClipVideo,
  type SubtitleSettings,
  type TaskForm,
  type VoiceSettings,
} from '@/types/taskForm'

export interface LoadedTask {
  form: TaskForm
  subtitle: SubtitleSettings
  deploy: VoiceSettings
  channels: number[]
  video: ClipVideo | null
}

function parseJson(text: unknown): unknown {
  if (typeof text !== 'string' || text.trim() === '') return undefined
  try {
    return JSON.parse(text)
  } catch {
    return undefined
  }
}

function parseObject(text: unknown): Record<string, unknown> {
  const value = parseJson(text)
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {}
}

export function parseIdList(text: unknown): number[] {
  const value = Array.isArray(text) ? text : parseJson(text)
  if (!Array.isArray(value)) return []
  return value.map(Number).filter((n) => Number.isFinite(n))
}

// Fields of the task record that are not form fields (or are handled on their own).
const notFormFields = new Set(['video', 'subtitle', 'voicedeploy', 'reference', 'channel'])

export function readTask(task: Record<string, unknown>): LoadedTask {
  const form = defaultTaskForm() as unknown as Record<string, unknown>
  for (const [key, value] of Object.entries(task)) {
    if (!notFormFields.has(key)) form[key] = value
  }
  form.reference = parseIdList(task.reference)
  form.channel = null
  const aspect = aspectIdForSize(task.width, task.height)
  if (aspect !== undefined) form.aspect = aspect

  const subtitle = { ...defaultSubtitleSettings(), ...parseObject(task.subtitle) } as SubtitleSettings
  subtitle.blur = Number(subtitle.blur) === 1 ? 1 : 0
  const deploy = { ...defaultVoiceSettings(), ...parseObject(task.voicedeploy) } as VoiceSettings

  const video = task.video as Partial<ClipVideo> | null | undefined
  return {
    form: form as unknown as TaskForm,
    subtitle,
    deploy,
    channels: parseIdList(task.channel),
    video: video && typeof video.id === 'number' ? { id: video.id, path: String(video.path ?? '') } : null,
  }
}
