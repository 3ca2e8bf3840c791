// Submitting the creation form: the checks in the order the user meets them, the blur question, then
// one "/aigc/narrate/addtask" per video with the successes and failures counted.
import { isOk } from '@/api/client'
import { addTask } from '@/api/narrate'
import { toastSuccess, toastWarning } from '@/utils/feedback'
import type { ClipVideo, SubtitleSettings, TaskForm, VoiceSettings } from '@/types/taskForm'

export interface SubmitInput {
  videos: ClipVideo[]
  form: TaskForm
  subtitle: SubtitleSettings
  deploy: VoiceSettings
  channels: number[]
  /** Known only for a single video. */
  materialSeconds: number | null
}

/** How a submit ended: `done` closes the dialog; anything else leaves it open as it is. */
export type SubmitOutcome = 'invalid' | 'cancelled' | 'failed' | 'done'

/** The first warning that stops a submit, or null when the form may go. */
export function submitProblem(input: SubmitInput): string | null {
  const { form, deploy } = input
  if (input.videos.length === 0) return '请选择视频'
  if (form.voicetype === 1 && !form.voiceid) return '请选择音色'
  if (form.voicetype === 2) {
    if (deploy.spk_audio) return '音色需要重新克隆使用'
    if (!deploy.clone_name) return '请选择克隆音色音频'
  }
  if (input.materialSeconds !== null && form.duration > input.materialSeconds) {
    return input.videos.length === 1 ? '目标时长不能超过原素材时长' : '目标时长不能超过最短的原素材时长'
  }
  return null
}

/** Plans that keep the source's picture show its burnt-in subtitles unless they are blurred. */
export function asksAboutBlur(form: TaskForm, subtitle: SubtitleSettings): boolean {
  return (form.plan === 1 || form.plan === 2) && subtitle.blur !== 1
}

export function taskPayload(input: SubmitInput, video: ClipVideo): TaskForm {
  const payload: TaskForm = {
    ...input.form,
    reference: [...input.form.reference],
    videoid: video.id,
    subtitle: JSON.stringify(input.subtitle),
    voicedeploy: JSON.stringify(input.deploy),
  }
  if (input.channels.length > 0) payload.channel = JSON.stringify(input.channels)
  return payload
}

export interface SubmitDeps {
  /** Resolves true when the user still wants to go on without blurring the source's subtitles. */
  confirmNoBlur: () => Promise<boolean>
}

export async function submitTasks(input: SubmitInput, deps: SubmitDeps): Promise<SubmitOutcome> {
  const problem = submitProblem(input)
  if (problem) {
    toastWarning(problem)
    return 'invalid'
  }
  if (asksAboutBlur(input.form, input.subtitle) && !(await deps.confirmNoBlur())) return 'cancelled'

  const single = input.videos.length === 1
  let succeeded = 0
  let failed = 0
  for (const [index, video] of input.videos.entries()) {
    const number = index + 1
    const answer = await addTask(taskPayload(input, video), { failure: (msg) => `视频 ${number} 添加失败: ${msg}` })
    if (isOk(answer)) {
      succeeded++
      continue
    }
    // A lone video keeps the dialog open, so nothing typed is lost.
    if (single) return 'failed'
    failed++
  }
  if (succeeded > 0) toastSuccess(`成功提交 ${succeeded} 个视频`)
  if (failed > 0) toastWarning(`失败 ${failed} 个视频`)
  return 'done'
}
