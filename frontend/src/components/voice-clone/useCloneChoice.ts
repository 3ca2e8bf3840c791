// The configuration dialog's working state: the pending sample and its clone name, the voice just
// cloned, and the chosen cloned voice that "确定" hands to the creation dialog.
import { reactive } from 'vue'
import { errorText } from '@/api/client'
import type { CloneChoice } from '@/types/taskForm'
import { cloneLabel, clonedVoiceFrom, type CloneDeps, type ClonedVoice } from './cloneRecords'

export const samplePattern = '*.mp3;*.wav'

function emptyChoice(): CloneChoice {
  return { clone_name: '', name: '' }
}

export function useCloneChoice(deps: Pick<CloneDeps, 'cloneVoice' | 'openFile' | 'notify'>, onCloned: () => void) {
  const { notify } = deps
  const state = reactive({
    /** The recording waiting to be cloned (forward slashes). */
    sample: '',
    cloneName: '',
    cloning: false,
    cloned: null as ClonedVoice | null,
    chosen: emptyChoice(),
  })

  /** The choice handed in by the creation dialog (its current clone and name). */
  function setChosen(cloneName: string, name: string) {
    state.chosen = { clone_name: cloneName, name }
  }

  function clearChosen() {
    state.chosen = emptyChoice()
  }

  function takeSample(path: string) {
    state.sample = path.replace(/\\/g, '/')
    state.cloned = null
    clearChosen()
  }

  async function pickFile() {
    try {
      const path = await deps.openFile({ Filters: [{ Pattern: samplePattern }] })
      if (path) takeSample(path)
    } catch (e) {
      notify.error(errorText(e))
    }
  }

  function clearSample() {
    state.sample = ''
    state.cloneName = ''
    clearChosen()
  }

  async function clone() {
    if (!state.sample) return notify.warning('请先选择音色音频文件')
    const name = state.cloneName.trim()
    if (!name) return notify.warning('请输入克隆音色名称')
    state.cloning = true
    try {
      const voice = clonedVoiceFrom(await deps.cloneVoice(state.sample, name))
      state.cloned = voice
      state.chosen = { clone_name: voice.clone_file_name, name: voice.name, id: voice.id, local_path: voice.local_path }
      notify.success('克隆成功！')
      state.cloneName = ''
      onCloned()
    } catch (e) {
      notify.error(`克隆失败: ${errorText(e)}`)
    } finally {
      state.cloning = false
    }
  }

  function choose(voice: ClonedVoice) {
    state.sample = ''
    state.cloned = null
    state.chosen = { clone_name: voice.clone_file_name, name: voice.name, id: voice.id, local_path: voice.local_path }
    notify.success(`已选择音色: ${cloneLabel(voice)}`)
  }

  /** Forgets the choice when the chosen voice was just deleted in the cloud. */
  function forget(voice: ClonedVoice) {
    if (state.chosen.clone_name && state.chosen.clone_name === voice.clone_file_name) clearChosen()
    if (state.cloned?.clone_file_name === voice.clone_file_name) state.cloned = null
  }

  /** The choice to hand on, or null (after a warning) when nothing is chosen. */
  function confirm(): CloneChoice | null {
    if (!state.chosen.clone_name) {
      notify.warning('请先克隆音色后再使用!')
      return null
    }
    return { ...state.chosen }
  }

  return { state, setChosen, clearChosen, takeSample, pickFile, clearSample, clone, choose, forget, confirm }
}
