// The narration workspace shared by the materials tab, the task lists and the dialogs they open: which
// materials are chosen, which dialog is in front, whose finished videos are listed, and how many tasks
// are clipping. Screens change it through its actions; nothing else carries requests between them.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { useSelection } from './useSelection'
import type { MaterialRef } from '@/types/material'

/** Which list asked for an edit: the finished-video list reloads after a save, the clip list follows events. */
export type EditOrigin = 'cliplist' | 'list'

export interface StoryboardTarget {
  materialId: number
  taskId: number
  plan: number
  videoPath: string
}

/** The dialog in front of the workspace; the finished-video list may stay open beneath it. */
export type FrontDialog =
  | { kind: 'create'; materials: MaterialRef[] }
  | { kind: 'edit'; taskId: number; from: EditOrigin }
  | { kind: 'storyboard'; target: StoryboardTarget }

export const useWorkspaceStore = defineStore('workspace', () => {
  const selection = useSelection()
  const front = ref<FrontDialog | null>(null)
  const finishedOf = ref<MaterialRef | null>(null)
  /** Bumped when a task edited from the finished-video list was saved, so that list loads again. */
  const finishedRevision = ref(0)
  /** The backend's count of tasks it is clipping now. */
  const clippingCount = ref(0)

  function openCreation(materials: MaterialRef[]) {
    front.value = { kind: 'create', materials }
  }

  function editTask(taskId: number, from: EditOrigin) {
    front.value = { kind: 'edit', taskId, from }
  }

  function openStoryboard(target: StoryboardTarget) {
    front.value = { kind: 'storyboard', target }
  }

  function closeFront() {
    front.value = null
  }

  function showFinished(material: MaterialRef) {
    finishedOf.value = { ...material }
  }

  function closeFinished() {
    finishedOf.value = null
  }

  /** The creation dialog saved: new tasks show their first material's videos, an edit refreshes its list. */
  function taskSaved(firstMaterial: MaterialRef | undefined) {
    const dialog = front.value
    front.value = null
    if (dialog?.kind === 'edit') {
      if (dialog.from === 'list' && finishedOf.value) finishedRevision.value += 1
      return
    }
    if (firstMaterial) showFinished(firstMaterial)
  }

  return {
    ...selection,
    front,
    finishedOf,
    finishedRevision,
    clippingCount,
    openCreation,
    editTask,
    openStoryboard,
    closeFront,
    showFinished,
    closeFinished,
    taskSaved,
  }
})
