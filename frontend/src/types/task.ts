// A narration task as the cloud's lists and pushes carry it, and the orders the cloud pushes about one.
import type { TaskStatus } from '@/bridge/events'

export type { TaskStatus }

/** The source material as the task lists carry it. */
export interface TaskMaterial {
  id: number
  path?: string
  remarks?: string
}

/** A narration task as the lists read it; events may bring any subset of these fields. */
export interface NarrateTaskRecord {
  id: number
  videoid: number
  status: TaskStatus
  message: string
  path: string
  target: number
  plan: number
  video?: TaskMaterial | null
  [key: string]: unknown
}

/** "clipTask": clip this task, synthesising its speech first when `speek` is set. */
export interface ClipTaskOrder {
  id: number
  speek: boolean
}

/** "cancelTask": stop this task. */
export interface CancelTaskOrder {
  id: number
}
