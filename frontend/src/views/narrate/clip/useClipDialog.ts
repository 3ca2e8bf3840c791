// The state of the creation dialog: the task form, the subtitle and voice settings, the chosen model
// channels and the videos the task is made for; reset and loaded on every open.
import { computed, ref } from 'vue'
import { errorText } from '@/api/client'
import { materialDetail } from '@/api/materials'
import { getTask } from '@/api/narrate'
import { toastError } from '@/utils/feedback'
import { initialDuration } from './formRules'
import { readTask } from './taskRecord'
import {
  defaultSubtitleSettings,
  defaultTaskForm,
  defaultVoiceSettings,
  type ClipVideo,
  type SubtitleSettings,
  type TaskForm,
  type VoiceSettings,
} from '@/types/taskForm'

/** The material detail the dialog reads: its length in seconds bounds the target duration. */
export interface MaterialDetail {
  id: number
  path?: string
  duration?: number
  [field: string]: unknown
}

export function useClipDialog() {
  const visible = ref(false)
  const loading = ref(false)
  const editing = ref(false)
  const form = ref<TaskForm>(defaultTaskForm())
  const subtitle = ref<SubtitleSettings>(defaultSubtitleSettings())
  const deploy = ref<VoiceSettings>(defaultVoiceSettings())
  const channels = ref<number[]>([])
  const videos = ref<ClipVideo[]>([])
  const material = ref<MaterialDetail | null>(null)

  const currentVideo = computed<ClipVideo | null>(() => videos.value[0] ?? null)
  /** Only a single video's length is known; several videos are never bounded by one of them. */
  const materialSeconds = computed(() => {
    const seconds = Number(material.value?.duration)
    return videos.value.length === 1 && seconds > 0 ? seconds : null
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
    material.value = null
  }

  async function loadMaterial(id: number) {
    try {
      const answer = await materialDetail<{ video?: MaterialDetail }>(id, { simple: true })
      if (answer.status === 1) toastError(answer.msg)
      material.value = answer.status === 2 && answer.data?.video ? answer.data.video : null
    } catch (e) {
      material.value = null
      toastError(`获取素材错误:${errorText(e)}`)
    }
    if (material.value) form.value.duration = initialDuration(material.value.duration)
  }

  async function loadTask(taskId: number) {
    const answer = await getTask(taskId)
    if (answer.status === 1) {
      toastError(answer.msg)
      return
    }
    if (answer.status !== 2 || !answer.data?.task) return
    const loaded = readTask(answer.data.task)
    form.value = loaded.form
    subtitle.value = loaded.subtitle
    deploy.value = loaded.deploy
    channels.value = loaded.channels
    if (loaded.video) {
      videos.value = [loaded.video]
      // The stored duration wins over the hint a fresh material would give.
      const duration = form.value.duration
      await loadMaterial(loaded.video.id)
      form.value.duration = duration
    }
  }

  /** Opens for new tasks on `list`, or on the stored task `taskId` for editing. */
  async function open(list: ClipVideo[], taskId?: number) {
    reset()
    editing.value = taskId !== undefined && taskId !== null
    visible.value = true
    loading.value = true
    try {
      if (editing.value) {
        await loadTask(taskId as number)
      } else {
        form.value.voicetype = 1
        videos.value = list.map((v) => ({ id: v.id, path: v.path }))
        if (videos.value.length === 1) await loadMaterial(videos.value[0].id)
      }
    } finally {
      loading.value = false
    }
  }

  return {
    visible,
    loading,
    editing,
    form,
    subtitle,
    deploy,
    channels,
    videos,
    material,
    currentVideo,
    materialSeconds,
    blurOn,
    open,
  }
}
