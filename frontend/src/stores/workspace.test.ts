import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useWorkspaceStore } from './workspace'

const film = (id: number) => ({ id, path: `/films/${id}.mp4` })

describe('useWorkspaceStore', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('should show the first material\'s finished videos after new tasks were saved, and close the dialog', () => {
    const w = useWorkspaceStore()
    w.openCreation([film(4), film(5)])
    w.taskSaved(film(4))
    expect(w.front).toBeNull()
    expect(w.finishedOf).toEqual(film(4))
    expect(w.finishedRevision).toBe(0)
  })

  const edits: ['cliplist' | 'list', boolean, number][] = [
    ['list', true, 1],
    ['list', false, 0],
    ['cliplist', true, 0],
  ]
  it.each(edits)('should after an edit from %s (finished list open: %s) bump the list revision to %i and open nothing', (from, listOpen, revision) => {
    const w = useWorkspaceStore()
    if (listOpen) w.showFinished(film(4))
    w.editTask(12, from)
    w.taskSaved(film(4))
    expect(w.front).toBeNull()
    expect(w.finishedRevision).toBe(revision)
    expect(w.finishedOf).toEqual(listOpen ? film(4) : null)
  })

  it('should keep one dialog in front: a later request replaces the earlier one', () => {
    const w = useWorkspaceStore()
    w.openCreation([film(1)])
    w.openStoryboard({ materialId: 1, taskId: 2, plan: 1, videoPath: '/films/1.mp4' })
    expect(w.front).toEqual({ kind: 'storyboard', target: { materialId: 1, taskId: 2, plan: 1, videoPath: '/films/1.mp4' } })
    w.closeFront()
    expect(w.front).toBeNull()
  })

  it('should share one selection of materials across the screens that use the store', () => {
    const m = { ...film(3), remarks: '', parsestatus: 2, parsedata: '', status: 0 }
    useWorkspaceStore().toggle(m)
    expect(useWorkspaceStore().count).toBe(1)
    expect(useWorkspaceStore().isSelected(3)).toBe(true)
  })
})
