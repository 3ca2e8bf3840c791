// The local voice library as the history dialog shows it: cloning a saved recording, deleting one.
import { reactive } from 'vue'
import { errorText } from '@/api/client'
import type { CloneDeps, LibraryVoice } from './cloneRecords'

export function useSavedVoices(
  deps: Pick<CloneDeps, 'cloneVoice' | 'savedVoices' | 'deleteSavedVoice' | 'notify'>,
  onCloned: () => void,
) {
  const { notify } = deps
  const state = reactive({ list: [] as LibraryVoice[], cloning: null as string | null })

  async function load() {
    try {
      const voices = await deps.savedVoices()
      state.list = Array.isArray(voices) ? (voices as LibraryVoice[]) : []
    } catch (e) {
      notify.error(errorText(e))
    }
  }

  async function cloneFrom(voice: LibraryVoice) {
    if (!voice.file_path) return notify.warning('缺少音色文件路径')
    state.cloning = voice.id
    try {
      await deps.cloneVoice(voice.file_path, voice.name || `克隆_${Date.now()}`)
      notify.success('克隆成功！')
      onCloned()
    } catch (e) {
      notify.error(`克隆失败: ${errorText(e)}`)
    } finally {
      state.cloning = null
    }
  }

  async function remove(voice: LibraryVoice) {
    const question = `确定要删除音色"${voice.name}"吗？删除后无法恢复。`
    if (!(await notify.confirm('确认删除', question))) return
    try {
      const result = await deps.deleteSavedVoice(voice.id)
      if (result !== null && result !== undefined && result !== '') return notify.error('删除失败')
      notify.success('删除成功')
      await load()
    } catch (e) {
      notify.error(`删除失败: ${errorText(e)}`)
    }
  }

  return { state, load, cloneFrom, remove }
}
