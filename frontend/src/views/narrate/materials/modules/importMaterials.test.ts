import { describe, expect, it } from 'vitest'
import type { NewMaterial } from '@/api/materials'
import type { Resp } from '@/bridge'
import { importMaterials } from './importMaterials'
import { recordNotify as recorder } from '@/utils/notifyForTests'

type Answer = 'ok' | 'dup' | 'dup2' | 'refused'

/** A cloud that answers each path by the word in its name. */
function cloud() {
  const sent: NewMaterial[] = []
  let nextId = 100
  const add = async (m: NewMaterial): Promise<Resp<{ id: number; remarks: string }>> => {
    sent.push(m)
    const answer = m.path.split('/').pop()!.split('.')[0] as Answer
    if (answer === 'dup') return { status: 1, msg: '该视频已存在' }
    if (answer === 'dup2') return { status: 1, msg: '视频已添加' }
    if (answer === 'refused') return { status: 1, msg: '素材数量已达上限' }
    return { status: 2, msg: '添加成功', data: { id: nextId++, remarks: 'cloud-name' } }
  }
  return { sent, add }
}

describe('importMaterials', () => {
  it.each<[string, Answer[], number[], string[], number]>([
    ['one new file', ['ok'], [100], [], 1],
    ['a single duplicate', ['dup'], [], ['warning 该视频已存在'], 1],
    ['a duplicate among three, told once', ['ok', 'dup', 'ok'], [100, 101], ['info 部分视频已存在，已跳过'], 3],
    ['both duplicate wordings among several', ['dup2', 'ok', 'dup'], [100], ['info 部分视频已存在，已跳过'], 3],
    ['only duplicates among several', ['dup', 'dup'], [], [], 2],
    ['a refusal stopping the import, keeping what came before', ['ok', 'refused', 'ok'], [100], ['error 添加失败：素材数量已达上限'], 2],
  ])('should import %s', async (_, answers, addedIds, messages, requests) => {
    const { sent, add } = cloud()
    const { said, notify } = recorder()
    const paths = answers.map((a, i) => `/v/${i}/${a}.mp4`)
    const added = await importMaterials(paths, { remarks: '', classid: 3 }, notify, add)
    expect(added.map((m) => m.id)).toEqual(addedIds)
    expect(said).toEqual(messages)
    expect(sent).toHaveLength(requests)
    expect(sent.every((m) => m.classid === 3)).toBe(true)
  })

  it('should note new materials unparsed, with the form note before the cloud note', async () => {
    const { add } = cloud()
    const { notify } = recorder()
    const [withNote] = await importMaterials(['/v/ok.mp4'], { remarks: '我的备注', classid: null }, notify, add)
    const [without] = await importMaterials(['/w/ok.mp4'], { remarks: '', classid: null }, notify, add)
    expect(withNote).toMatchObject({ path: '/v/ok.mp4', remarks: '我的备注', parsestatus: 0 })
    expect(without.remarks).toBe('cloud-name')
  })
})
