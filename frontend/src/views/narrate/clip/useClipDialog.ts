// The state of the creation dialog: the task form, the subtitle and voice settings, the chosen model
// channels and the videos the task is made for; reset and loaded on every open. Every change the dialog's
// sections and pickers make to the form goes through the mutators here.
import { computed, ref, type Ref } from 'vue'
import { isOk } from '@/api/client'
import { materialDetail } from '@/api/materials'
import { getTask } from '@/api/narrate'
import { initialDuration, positionYFor } from './formRules'
import { applyPreset, type ClipPreset, type PresetState } from './presets'
import { readTask } from './taskRecord'
import {
  defaultSubtitleSettings,
  defaultTaskForm,
  defaultVoiceSettings,
  type ClipVideo,
  type CloneChoice,
  type SubtitleSettings,
  type TaskForm,
  type VoiceSettings,
} from '@/types/taskForm'
import type { SubtitleStyle } from '@/types/subtitle'
import type { VoiceRecord } from '@/types/voice'

/** The material detail the dialog reads: its length in seconds bounds the target duration. */
export interface MaterialDetail {
  id: number
  path?: string
  duration?: number
  [field: string]: unknown
}

export function useClipDialog() {
  const loading = ref(false)
  const editing = ref(false)
  const form = ref<TaskForm>(defaultTaskForm())
  const subtitle = ref<SubtitleSettings>(defaultSubtitleSettings())
  const deploy = ref<VoiceSettings>(defaultVoiceSettings())
  const channels = ref<number[]>([])
  const videos = ref<ClipVideo[]>([])
  /** The details of the videos, in their order; a refused one is null. */
  const materials = ref<(MaterialDetail | null)[]>([])
  const material = computed(() => materials.value[0] ?? null)

  const currentVideo = computed<ClipVideo | null>(() => videos.value[0] ?? null)
  /** The shortest video's length bounds every task made at once; unknown while any length is. */
  const materialSeconds = computed(() => {
    const seconds = materials.value.map((m) => Number(m?.duration))
    if (seconds.length === 0 || seconds.length !== videos.value.length) return null
    return seconds.every((s) => s > 0) ? Math.min(...seconds) : null
  })
  const blurOn = computed({
    get: () => subtitle.value.blur === 1,
    set: (on: boolean) => (subtitle.value.blur = on ? 1 : 0),
  })

  function reset() {
    form.value = defaultTaskForm()
    subtitle.value = defaultSubtitleSettings()
    deploy.value = defaultVoiceSettings()
    channels.value = []
    videos.value = []
    materials.value = []
  }

  async function detailOf(id: number): Promise<MaterialDetail | null> {
    const answer = await materialDetail<{ video?: MaterialDetail }>(id, { simple: true })
    return isOk(answer) && answer.data?.video ? answer.data.video : null
  }

  async function loadMaterials(list: ClipVideo[]) {
    materials.value = await Promise.all(list.map((v) => detailOf(v.id)))
    if (materialSeconds.value !== null) form.value.duration = initialDuration(materialSeconds.value)
  }

  async function loadTask(taskId: number) {
    const answer = await getTask(taskId)
    if (!isOk(answer) || !answer.data?.task) return
    const loaded = readTask(answer.data.task)
    form.value = loaded.form
    subtitle.value = loaded.subtitle
    deploy.value = loaded.deploy
    channels.value = loaded.channels
    if (loaded.video) {
      videos.value = [loaded.video]
      // The stored duration wins over the hint a fresh material would give.
      const duration = form.value.duration
      await loadMaterials([loaded.video])
      form.value.duration = duration
    }
  }

  /** Loads for new tasks on `list`, or the stored task `taskId` for editing. */
  async function load(list: ClipVideo[], taskId?: number) {
    reset()
    editing.value = taskId !== undefined && taskId !== null
    loading.value = true
    try {
      if (editing.value) {
        await loadTask(taskId as number)
      } else {
        form.value.voicetype = 1
        videos.value = list.map((v) => ({ id: v.id, path: v.path }))
        await loadMaterials(videos.value)
      }
    } finally {
      loading.value = false
    }
  }

  const mutators = useFieldMutators({ form, subtitle, deploy, channels })

  return {
    ...mutators,
    loading,
    editing,
    form,
    subtitle,
    deploy,
    channels,
    videos,
    material,
    materials,
    currentVideo,
    materialSeconds,
    blurOn,
    load,
  }
}

type FormState = { [K in keyof PresetState]: Ref<PresetState[K]> }

function useFieldMutators({ form, subtitle, deploy, channels }: FormState) {
  const captureState = (): PresetState => ({
    form: form.value,
    subtitle: subtitle.value,
    deploy: deploy.value,
    channels: channels.value,
  })

  /** Takes a saved preset over the current state; throws on a preset that cannot be read. */
  function takePreset(preset: ClipPreset) {
    const next = applyPreset(preset, captureState())
    form.value = next.form
    subtitle.value = next.subtitle
    deploy.value = next.deploy
    channels.value = next.channels
  }

  function setVoiceTab(name: string) {
    form.value.voicetype = name === 'clone' ? 2 : 1
  }

  function chooseVoice(voice: VoiceRecord) {
    form.value.voiceid = voice.id
    form.value.voicept = voice.pt
  }

  /** A cloned voice replaces any sample cut earlier for a new clone. */
  function chooseClone(choice: CloneChoice) {
    deploy.value.clone_name = choice.clone_name
    deploy.value.name = choice.name
    deploy.value.spk_audio = ''
  }

  /** True when the choice asks for a position picked by hand. */
  function choosePosition(id: number | string): boolean {
    subtitle.value.position = String(id)
    subtitle.value.positionY = positionYFor(subtitle.value.position)
    return subtitle.value.position === 'customize'
  }

  /** Absent colours of a ready-made style clear the current ones rather than keep them. */
  function applyStyle(style: SubtitleStyle) {
    subtitle.value.color = style.color ?? '#ffffff'
    subtitle.value.stroke_color = style.stroke_color ?? null
    subtitle.value.stroke_width = style.stroke_width ?? 0
    subtitle.value.bg_color = style.bg_color ?? null
  }

  function applyFont(font: { name: string; font: string }) {
    subtitle.value.font = font.font
    subtitle.value.fontname = font.name
  }

  /** An empty path keeps the chosen music; a volume outside 0–100 is ignored. */
  function applyMusic(path: string, volume: number) {
    if (path) form.value.bgm = path
    if (volume >= 0 && volume <= 100) form.value.bgmvolume = volume
  }

  function applyBlur(top: number, height: number) {
    subtitle.value.blurtop = top
    subtitle.value.blurheight = height
  }

  function setReferences(ids: number[]) {
    form.value.reference = [...ids]
  }

  /** Model id 0 is what the cloud stores for "no model". */
  function setModel(id: number | null) {
    form.value.modelid = id ?? 0
  }

  function setChannels(ids: number[]) {
    channels.value = [...ids]
  }

  /** A cleared number field keeps the duration it had. */
  function setDuration(seconds: number | null) {
    if (seconds !== null) form.value.duration = seconds
  }

  return {
    captureState,
    takePreset,
    setVoiceTab,
    chooseVoice,
    chooseClone,
    choosePosition,
    applyStyle,
    applyFont,
    applyMusic,
    applyBlur,
    setReferences,
    setModel,
    setChannels,
    setDuration,
  }
}
