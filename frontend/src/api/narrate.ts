// Cloud calls of the narration workspace. Each is one pass-through POST: it never rejects, failures
// arrive as status 1 with the text in `msg`.
import { post } from './client'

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
  status: string
  message: string
  path: string
  target: number
  plan: number
  video?: TaskMaterial | null
  [key: string]: unknown
}

export interface ClipListQuery {
  page: number
  size: number
  keyword: string
  status: string | null
}

export interface FinishedListQuery {
  page: number
  size: number
  videoid: number
}

/** Which stage a re-run starts from: 1 the storyboard, 2 the speech, 3 clipping only. */
export type ReclipType = 1 | 2 | 3

export const taskList = (query: ClipListQuery | FinishedListQuery) =>
  post<never>('/aigc/narrate/tasklist', query)

export const reclipTask = (id: number, type: ReclipType) => post('/aigc/narrate/reclip', { id, type })

export const stopTask = (id: number) => post('/aigc/narrate/stoptask', { id })

export const deleteTask = (id: number) => post('/aigc/narrate/deltask', { id })
