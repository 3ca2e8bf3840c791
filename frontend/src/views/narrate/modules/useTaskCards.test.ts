import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import type { NarrateTaskRecord } from '@/api/narrate'

// The cloud's answers by path, and the files the backend was asked to delete.
const answers: Record<string, { status: number; msg: string }> = {}
const posted: [string, unknown][] = []
const deleted: string[] = []
let deleteFails = false
vi.mock('@/bridge', () => ({
  HttpApi: {
    POST: async (path: string, data: unknown) => {
      posted.push([path, data])
      return answers[path]
    },
  },
  Core: {
    DeleteFile: vi.fn(async (p: string) => {
      if (deleteFails) throw new Error('权限不足')
      deleted.push(p)
    }),
  },
}))

const { bindFeedback } = await import('@/utils/feedback')
const { useTaskCards } = await import('./useTaskCards')

const said: string[] = []
bindFeedback({
  message: { error: (t: string) => said.push(`error:${t}`), success: (t: string) => said.push(`success:${t}`) } as never,
})

const task = (id: number, path = ''): NarrateTaskRecord => ({
  id, videoid: 3, status: 'SUCCESS', message: '', path, target: 1, plan: 1,
})

describe('useTaskCards', () => {
  beforeEach(() => {
    said.length = 0
    posted.length = 0
    deleted.length = 0
    deleteFails = false
  })

  it('should delete the task, its card and its file', async () => {
    answers['/aigc/narrate/deltask'] = { status: 2, msg: '删除任务成功' }
    const tasks = ref([task(1, '/out/1.mp4'), task(2)])
    await useTaskCards(tasks, async () => {}, true).remove(tasks.value[0])
    expect(tasks.value.map((t) => t.id)).toEqual([2])
    expect(deleted).toEqual(['/out/1.mp4'])
    expect(said).toEqual(['success:删除任务成功'])
  })

  it('should tell the clip list when only the file could not be deleted', async () => {
    answers['/aigc/narrate/deltask'] = { status: 2, msg: '删除任务成功' }
    deleteFails = true
    const tasks = ref([task(1, '/out/1.mp4')])
    await useTaskCards(tasks, async () => {}, true).remove(tasks.value[0])
    expect(tasks.value).toEqual([])
    expect(said).toEqual(['error:删除任务成功但删除文件失败:权限不足'])
  })

  it('should keep the card when the cloud refuses the deletion', async () => {
    answers['/aigc/narrate/deltask'] = { status: 1, msg: '任务不存在' }
    const tasks = ref([task(1, '/out/1.mp4')])
    await useTaskCards(tasks, async () => {}, true).remove(tasks.value[0])
    expect(tasks.value).toHaveLength(1)
    expect(deleted).toEqual([])
    expect(said).toEqual(['error:任务不存在'])
  })

  it('should clear the old video, re-run from the chosen stage, close and reload', async () => {
    answers['/aigc/narrate/reclip'] = { status: 2, msg: '已提交重新剪辑' }
    const reload = vi.fn(async () => {})
    const tasks = ref([task(4, '/out/4.mp4')])
    const cards = useTaskCards(tasks, reload, true)
    cards.openReset(tasks.value[0])
    await cards.confirmReset(2)
    expect(posted).toEqual([['/aigc/narrate/reclip', { id: 4, type: 2 }]])
    expect(tasks.value[0].path).toBe('')
    expect(cards.resetVisible.value).toBe(false)
    expect(reload).toHaveBeenCalledOnce()
    expect(said).toEqual(['success:已提交重新剪辑'])
  })

  it('should keep the reset dialog open when the cloud refuses', async () => {
    answers['/aigc/narrate/reclip'] = { status: 1, msg: '分镜生成中，请稍后再试' }
    const reload = vi.fn(async () => {})
    const tasks = ref([task(4)])
    const cards = useTaskCards(tasks, reload, true)
    cards.openReset(tasks.value[0])
    await cards.confirmReset(3)
    expect(cards.resetVisible.value).toBe(true)
    expect(reload).not.toHaveBeenCalled()
    expect(said).toEqual(['error:分镜生成中，请稍后再试'])
  })
})
