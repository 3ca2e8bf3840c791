// The cloud's list of the account's cloned voices, page by page, and deleting one.
import { reactive } from 'vue'
import { cloneOk, clonePageSize, type CloneDeps, type ClonedVoice } from './cloneRecords'

export function useClonedVoices(deps: Pick<CloneDeps, 'listClonedVoices' | 'deleteClonedVoice' | 'notify'>) {
  const { notify } = deps
  const state = reactive({ list: [] as ClonedVoice[], total: 0, page: 1 })

  async function load(page = state.page) {
    state.page = page
    const answer = await deps.listClonedVoices(page, clonePageSize)
    if (answer.status !== cloneOk) return
    state.list = answer.list ?? []
    state.total = answer.total ?? 0
  }

  /** True when the voice was deleted. */
  async function remove(voice: ClonedVoice): Promise<boolean> {
    if (!(await notify.confirm('确认删除', '确定要删除这个音色吗？删除后无法恢复。'))) return false
    const answer = await deps.deleteClonedVoice(voice.id)
    if (answer.status !== cloneOk) return false
    notify.success('删除成功')
    // The last voice of a later page leaves that page empty: show the one before.
    const page = state.list.length === 1 && state.page > 1 ? state.page - 1 : state.page
    await load(page)
    return true
  }

  return { state, load, remove }
}
