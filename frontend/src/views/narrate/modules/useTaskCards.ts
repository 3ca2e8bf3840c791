// What a list does with its cards' requests: the shared actions plus the reset dialog's state.
import { ref, type Ref } from 'vue'
import type { NarrateTaskRecord, ReclipType } from '@/api/narrate'
import {
  copyVideoToDesktop,
  deleteNarrateTask,
  openVideoFolder,
  resetNarrateTask,
  stopNarrateTask,
} from './useTaskActions'

export function useTaskCards(tasks: Ref<NarrateTaskRecord[]>, reload: () => Promise<void>, reportFileFailure: boolean) {
  const resetTarget = ref<NarrateTaskRecord | null>(null)
  const resetVisible = ref(false)

  function openReset(task: NarrateTaskRecord) {
    resetTarget.value = task
    resetVisible.value = true
  }

  async function confirmReset(type: ReclipType) {
    if (!(await resetNarrateTask(resetTarget.value, type))) return
    resetVisible.value = false
    await reload()
  }

  const removeCard = (task: NarrateTaskRecord) => {
    tasks.value = tasks.value.filter((t) => t.id !== task.id)
  }

  return {
    resetVisible,
    openReset,
    confirmReset,
    stop: stopNarrateTask,
    remove: (task: NarrateTaskRecord) => deleteNarrateTask(task, { removeCard, reportFileFailure }),
    copyToDesktop: copyVideoToDesktop,
    openFolder: openVideoFolder,
  }
}
