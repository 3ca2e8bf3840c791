import { describe, expect, it, vi } from 'vitest'
import type { Resp } from '@/bridge'
import { deleteClonedVoice as deleteThroughCloud, listClonedVoices as listThroughCloud } from '@/api/voices'
import { bindFeedback } from '@/utils/feedback'
import { passingMessages } from '@/utils/feedbackForTests'
import type { ClonedVoice, LibraryVoice } from './cloneRecords'
import { recordNotify } from '@/utils/notifyForTests'
import { useClonedVoices } from './useClonedVoices'
import { useSavedVoices } from './useSavedVoices'

const voice = (id: number): ClonedVoice => ({ id, name: `v${id}`, local_path: '', clone_file_name: `c${id}`, created_at: '' })

// The cloud behind the real request layer, which shows refusals itself.
const cloud = vi.hoisted(() => ({ answers: {} as { list?: unknown; delete?: unknown } }))
vi.mock('@/bridge', () => ({
  HttpApi: { POST: async (path: string) => (path.endsWith('/clonelist') ? cloud.answers.list : cloud.answers.delete) },
}))

describe('useClonedVoices', () => {
  function setup(answers: { list?: Resp; delete?: Resp }, confirmAnswer = true) {
    const { said, asked, notify } = recordNotify(confirmAnswer)
    cloud.answers = answers
    bindFeedback({ message: passingMessages((kind, text) => said.push(`${kind} ${text}`)) })
    const listClonedVoices = vi.fn(listThroughCloud)
    const deleteClonedVoice = vi.fn(deleteThroughCloud)
    const v = useClonedVoices({ listClonedVoices, deleteClonedVoice, notify })
    return { v, listClonedVoices, deleteClonedVoice, said, asked }
  }

  it('should load a page of 20 on status 200 and say the message of anything else', async () => {
    const list = { status: 200, msg: '', list: [voice(1)], total: 21 }
    const { v, listClonedVoices, said } = setup({ list })
    await v.load(2)
    expect(listClonedVoices).toHaveBeenCalledWith(2, 20)
    expect(v.state).toMatchObject({ page: 2, total: 21, list: [voice(1)] })
    for (const [status, msg, want] of [[2, '', 'error 加载失败'], [1, '未登录', 'error 未登录']] as const) {
      list.status = status
      list.msg = msg
      await v.load()
      expect(said.at(-1)).toBe(want)
    }
    expect(v.state.list).toEqual([voice(1)])
  })

  it('should delete only after the question, then reload, falling back a page when it empties', async () => {
    const { v, listClonedVoices, deleteClonedVoice, said, asked } = setup({
      list: { status: 200, msg: '', list: [voice(21)], total: 21 },
      delete: { status: 200, msg: '删除成功' },
    })
    await v.load(2)
    expect(await v.remove(voice(21))).toBe(true)
    expect(asked).toEqual(['确认删除 确定要删除这个音色吗？删除后无法恢复。'])
    expect(deleteClonedVoice).toHaveBeenCalledWith(21)
    expect(listClonedVoices).toHaveBeenLastCalledWith(1, 20)
    expect(said).toEqual(['success 删除成功'])
  })

  it('should keep the voice when the question is declined or the cloud refuses', async () => {
    const declined = setup({}, false)
    expect(await declined.v.remove(voice(1))).toBe(false)
    expect(declined.deleteClonedVoice).not.toHaveBeenCalled()
    const refused = setup({ delete: { status: 1, msg: '' } })
    expect(await refused.v.remove(voice(1))).toBe(false)
    expect(refused.said).toEqual(['error 删除失败'])
  })
})

describe('useSavedVoices', () => {
  const saved = (fields: Partial<LibraryVoice>): LibraryVoice => ({
    id: 'voice_1', name: '我的', file_name: 'voice_1.wav', file_path: 'assets/my/voice_1.wav', create_at: 1, ...fields,
  })

  function setup(deleteResult: () => Promise<unknown> = async () => null) {
    const { said, asked, notify } = recordNotify()
    const onCloned = vi.fn()
    const deps = {
      cloneVoice: vi.fn(async () => ({})),
      savedVoices: vi.fn(async () => [saved({})]),
      deleteSavedVoice: vi.fn(deleteResult),
      notify,
    }
    return { s: useSavedVoices(deps, onCloned), deps, said, asked, onCloned }
  }

  it('should clone a saved recording under its name, or a time-stamped name without one', async () => {
    const { s, deps, said, onCloned } = setup()
    await s.cloneFrom(saved({}))
    const now = vi.spyOn(Date, 'now').mockReturnValue(1700000000123)
    await s.cloneFrom(saved({ name: '' }))
    now.mockRestore()
    expect(deps.cloneVoice.mock.calls).toEqual([
      ['assets/my/voice_1.wav', '我的'],
      ['assets/my/voice_1.wav', '克隆_1700000000123'],
    ])
    expect(said).toEqual(['success 克隆成功！', 'success 克隆成功！'])
    expect(onCloned).toHaveBeenCalledTimes(2)
    expect(s.state.cloning).toBeNull()
  })

  it('should refuse a recording without a file path', async () => {
    const { s, deps, said } = setup()
    await s.cloneFrom(saved({ file_path: '' }))
    expect(said).toEqual(['warning 缺少音色文件路径'])
    expect(deps.cloneVoice).not.toHaveBeenCalled()
  })

  it.each<[string, () => Promise<unknown>, string]>([
    ['an empty result', async () => null, 'success 删除成功'],
    ['any other result', async () => 'busy', 'error 删除失败'],
    ['a rejection', async () => Promise.reject(new Error('未找到指定音色')), 'error 删除失败: 未找到指定音色'],
  ])('should report deleting with %s', async (_case, result, want) => {
    const { s, deps, said, asked } = setup(result)
    await s.remove(saved({}))
    expect(asked).toEqual(['确认删除 确定要删除音色"我的"吗？删除后无法恢复。'])
    expect(deps.deleteSavedVoice).toHaveBeenCalledWith('voice_1')
    expect(said).toEqual([want])
    expect(deps.savedVoices).toHaveBeenCalledTimes(want.startsWith('success') ? 1 : 0)
  })
})
