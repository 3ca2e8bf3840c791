import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defaultSubtitleSettings, defaultTaskForm, defaultVoiceSettings } from '@/types/taskForm'

const cloud = vi.hoisted(() => ({ posts: [] as any[], answers: [] as any[] }))
const toasts = vi.hoisted(() => ({ all: [] as string[] }))

// The cloud behind the real request layer, which shows refusals itself.
vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async (path: string, data: any) => {
      cloud.posts.push({ path, ...data })
      const answer = cloud.answers.shift() ?? { status: 2, msg: '提交成功' }
      if (answer instanceof Error) throw answer
      return answer
    },
  },
}))
vi.mock('@/utils/feedback', () => ({
  toast: (kind: string, t: string) => toasts.all.push(`${kind} ${t}`),
  toastError: (t: string) => toasts.all.push(`error ${t}`),
  toastSuccess: (t: string) => toasts.all.push(`success ${t}`),
  toastWarning: (t: string) => toasts.all.push(`warning ${t}`),
}))

import { submitTasks, taskPayload, type SubmitInput } from './submitTasks'

const video = (id: number) => ({ id, path: `/films/${id}.mp4` })

function input(change: (i: SubmitInput) => void = () => {}): SubmitInput {
  const i: SubmitInput = {
    videos: [video(7)],
    form: defaultTaskForm(),
    subtitle: { ...defaultSubtitleSettings(), blur: 1 },
    deploy: defaultVoiceSettings(),
    channels: [],
    materialSeconds: null,
  }
  change(i)
  return i
}

const askNever = { confirmNoBlur: async () => { throw new Error('not asked') } }

describe('submitTasks', () => {
  beforeEach(() => {
    cloud.posts = []
    cloud.answers = []
    toasts.all = []
  })

  it.each([
    ['no video', (i: SubmitInput) => (i.videos = []), '请选择视频'],
    ['synthesis without a voice', (i: SubmitInput) => (i.form.voiceid = 0), '请选择音色'],
    ['a clone that must be made again', (i: SubmitInput) => {
      i.form.voicetype = 2
      i.deploy.spk_audio = '/voices/raw.wav'
    }, '音色需要重新克隆使用'],
    ['cloning without a cloned voice', (i: SubmitInput) => (i.form.voicetype = 2), '请选择克隆音色音频'],
    ['a target longer than the source', (i: SubmitInput) => {
      i.materialSeconds = 45
      i.form.duration = 50
    }, '目标时长不能超过原素材时长'],
    // Checks go in order: the voice is reported before the duration.
    ['a missing voice and a long target', (i: SubmitInput) => {
      i.form.voiceid = 0
      i.materialSeconds = 45
      i.form.duration = 50
    }, '请选择音色'],
  ])('should stop on %s with its warning and send nothing', async (_name, change, warning) => {
    expect(await submitTasks(input(change), askNever)).toBe('invalid')
    expect(toasts.all).toEqual([`warning ${warning}`])
    expect(cloud.posts).toEqual([])
  })

  it('should accept a target equal to the source, and hold several videos to the shortest', async () => {
    expect(await submitTasks(input((i) => { i.materialSeconds = 45; i.form.duration = 45 }), askNever)).toBe('done')
    cloud.posts = []
    expect(await submitTasks(input((i) => {
      i.videos = [video(1), video(2)]
      i.materialSeconds = 45
      i.form.duration = 50
    }), askNever)).toBe('invalid')
    expect(toasts.all.at(-1)).toBe('warning 目标时长不能超过最短的原素材时长')
    expect(cloud.posts).toEqual([])
  })

  it.each([
    [1, true],
    [2, true],
    [3, false],
  ])('plan %i without blur asks before sending: %s', async (plan, asked) => {
    const confirmNoBlur = vi.fn(async () => false)
    const outcome = await submitTasks(input((i) => { i.form.plan = plan; i.subtitle.blur = 0 }), { confirmNoBlur })
    expect(confirmNoBlur).toHaveBeenCalledTimes(asked ? 1 : 0)
    expect(outcome).toBe(asked ? 'cancelled' : 'done')
    expect(cloud.posts).toHaveLength(asked ? 0 : 1)
  })

  it('should count three videos where the second fails and still finish', async () => {
    cloud.answers = [{ status: 2 }, { status: 1, msg: '素材不存在' }, { status: 2 }]
    const outcome = await submitTasks(input((i) => (i.videos = [video(1), video(2), video(3)])), askNever)
    expect(outcome).toBe('done')
    expect(cloud.posts.map((p) => p.videoid)).toEqual([1, 2, 3])
    expect(toasts.all).toEqual(['error 视频 2 添加失败: 素材不存在', 'success 成功提交 2 个视频', 'warning 失败 1 个视频'])
  })

  it('should count a thrown request as a failure of that video', async () => {
    cloud.answers = [new Error('连接中断'), { status: 2 }]
    const outcome = await submitTasks(input((i) => (i.videos = [video(1), video(2)])), askNever)
    expect(outcome).toBe('done')
    expect(toasts.all).toEqual(['error 视频 1 添加失败: 连接中断', 'success 成功提交 1 个视频', 'warning 失败 1 个视频'])
  })

  it('should keep the dialog open when the only video fails', async () => {
    cloud.answers = [{ status: 1, msg: '模型不存在' }]
    const i = input()
    const before = JSON.stringify(i)
    expect(await submitTasks(i, askNever)).toBe('failed')
    expect(toasts.all).toEqual(['error 视频 1 添加失败: 模型不存在'])
    expect(JSON.stringify(i)).toBe(before)
  })
})

describe('taskPayload', () => {
  it('should carry the settings as JSON texts and the channels only when chosen', () => {
    const plain = taskPayload(input(), video(9))
    expect(plain.videoid).toBe(9)
    expect(JSON.parse(plain.subtitle!)).toMatchObject({ blur: 1, position: 'lower' })
    expect(JSON.parse(plain.voicedeploy!)).toMatchObject({ voicerate: 1.1 })
    expect(plain.channel).toBeNull()
    expect(taskPayload(input((i) => (i.channels = [3, 1])), video(9)).channel).toBe('[3,1]')
  })

  it('should keep the id of an edited task', () => {
    expect(taskPayload(input((i) => (i.form.id = 42)), video(9)).id).toBe(42)
  })
})
