import { describe, expect, it, vi } from 'vitest'
import type { ClonedVoice } from './cloneRecords'
import { recordNotify } from '@/utils/notifyForTests'
import { useCloneChoice } from './useCloneChoice'

const answer = {
  id: 9, name: '小明', local_path: 'temp/audio/a.wav', clone_file_name: 'http://c/voice/clone/9.mp3', created_at: '2026-12-16',
}
const card: ClonedVoice = {
  id: 4, name: '', local_path: '/s/b.wav', clone_file_name: 'http://c/voice/clone/4.mp3', created_at: '',
}

function setup(cloneVoice = vi.fn(async (_path: string, _name: string): Promise<Record<string, unknown>> => answer)) {
  const { said, notify } = recordNotify()
  const onCloned = vi.fn()
  const openFile = vi.fn(async () => 'C:\\rec\\me.wav')
  const c = useCloneChoice({ cloneVoice, openFile, notify }, onCloned)
  return { c, said, onCloned, cloneVoice, openFile }
}

describe('useCloneChoice', () => {
  it('should take a picked file with forward slashes as the pending sample, dropping the chosen voice', async () => {
    const { c, openFile } = setup()
    c.setChosen('http://c/voice/clone/1.mp3', '旧的')
    await c.pickFile()
    expect(openFile).toHaveBeenCalledWith({ Filters: [{ Pattern: '*.mp3;*.wav' }] })
    expect(c.state.sample).toBe('C:/rec/me.wav')
    expect(c.state.chosen).toEqual({ clone_name: '', name: '' })
  })

  it.each([
    ['no sample', '', '小明', 'warning 请先选择音色音频文件'],
    ['a blank name', '/a.wav', '   ', 'warning 请输入克隆音色名称'],
  ])('should not clone with %s', async (_case, sample, name, want) => {
    const { c, said, cloneVoice } = setup()
    c.state.sample = sample
    c.state.cloneName = name
    await c.clone()
    expect(said).toEqual([want])
    expect(cloneVoice).not.toHaveBeenCalled()
  })

  it('should clone under the trimmed name and choose the result by its clone file name', async () => {
    const { c, said, onCloned, cloneVoice } = setup()
    c.takeSample('/t/cut.wav')
    c.state.cloneName = '  小明 '
    await c.clone()
    expect(cloneVoice).toHaveBeenCalledWith('/t/cut.wav', '小明')
    expect(c.state.cloned?.clone_file_name).toBe(answer.clone_file_name)
    expect(c.state.chosen).toEqual({ clone_name: answer.clone_file_name, name: '小明', id: 9, local_path: 'temp/audio/a.wav' })
    expect(c.state).toMatchObject({ cloneName: '', cloning: false })
    expect(said).toEqual(['success 克隆成功！'])
    expect(onCloned).toHaveBeenCalledOnce()
    expect(c.confirm()).toEqual(c.state.chosen)
  })

  it('should say why cloning failed and keep the sample and name', async () => {
    const { c, said } = setup(vi.fn(async () => Promise.reject(new Error('音频时长7.9秒，必须在8-20秒之间'))))
    c.takeSample('/t/cut.wav')
    c.state.cloneName = '小明'
    await c.clone()
    expect(said).toEqual(['error 克隆失败: 音频时长7.9秒，必须在8-20秒之间'])
    expect(c.state).toMatchObject({ sample: '/t/cut.wav', cloneName: '小明', cloned: null, cloning: false })
  })

  it('should choose a card over a pending sample, and confirm nothing once cleared', () => {
    const { c, said } = setup()
    c.takeSample('/t/cut.wav')
    c.choose(card)
    expect(c.state.sample).toBe('')
    expect(c.state.chosen).toMatchObject({ clone_name: card.clone_file_name, name: '' })
    expect(said).toEqual([`success 已选择音色: ${card.clone_file_name}`])
    c.forget(card)
    expect(c.confirm()).toBeNull()
    expect(said.at(-1)).toBe('warning 请先克隆音色后再使用!')
  })
})
