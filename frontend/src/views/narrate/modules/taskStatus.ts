// How a task's status shows on its card: the progress circle, the filter labels and which buttons
// apply. Statuses come from the cloud (INIT, GENING, GENOK) and from the local engine (the rest).
import type { NarrateTaskRecord, TaskStatus } from '@/types/task'

const percentByStatus: Partial<Record<TaskStatus, number>> = {
  INIT: 0,
  GENING: 10,
  GENOK: 20,
  VOICEOK: 30,
  CLIP: 40,
  EDITING: 60,
  COMPOUND: 80,
  SUCCESS: 100,
}

/** The circle's percentage; an unknown status counts as not started. */
export function progressPercent(status: string): number {
  return percentByStatus[status as TaskStatus] ?? 0
}

/** The status filter of the clip list, in its order. */
export const statusFilterOptions: { value: TaskStatus; label: string }[] = [
  { value: 'INIT', label: '新任务' },
  { value: 'GENING', label: '生成中' },
  { value: 'EDITING', label: '剪辑中' },
  { value: 'COMPOUND', label: '合成中' },
  { value: 'SUCCESS', label: '剪辑成功' },
  { value: 'FAIL', label: '剪辑失败' },
]

export type CardBody = 'video' | 'storyboard' | 'progress' | 'message'

type TaskView = Pick<NarrateTaskRecord, 'status' | 'path' | 'target'>

/** What the card body shows: the finished video, the storyboard prompt, a progress circle or only the message. */
export function cardBody(task: TaskView): CardBody {
  if (task.status === 'SUCCESS' && task.path) return 'video'
  if (task.target === 2 && task.status === 'GENOK') return 'storyboard'
  if (task.status === 'SUCCESS' || task.status === 'FAIL') return 'message'
  return 'progress'
}

const finished = (status: string) => status === 'SUCCESS' || status === 'FAIL'

/** The buttons of a card, from its status alone. */
export function cardActions(status: string) {
  return {
    stop: !finished(status) && status !== 'GENOK',
    edit: status !== 'GENING',
    editTask: status !== 'GENING',
    editStoryboard: status !== 'INIT' && status !== 'GENING',
    reset: finished(status),
    files: status === 'SUCCESS',
  }
}

/**
 * Copies into `task` every field of an event that differs. Returns whether anything changed, so a
 * caller can tell a relevant event from an echo.
 */
export function applyTaskEvent(task: NarrateTaskRecord, event: Partial<NarrateTaskRecord>): boolean {
  let changed = false
  for (const [key, value] of Object.entries(event)) {
    if (task[key] !== value) {
      task[key] = value
      changed = true
    }
  }
  return changed
}
