// Cloud calls of the narration workspace. Each is one pass-through POST: it never rejects, failures
// arrive as status 1 with the text in `msg`.
import { post, type RequestOptions } from './client'
import { postList } from './list'
import type { NarrateTaskRecord, TaskMaterial, TaskStatus } from '@/types/task'
import type { TaskForm } from '@/types/taskForm'

export type { NarrateTaskRecord, TaskMaterial }

export interface ClipListQuery {
  page: number
  size: number
  keyword: string
  status: TaskStatus | null
}

export interface FinishedListQuery {
  page: number
  size: number
  videoid: number
}

/** Which stage a re-run starts from: 1 the storyboard, 2 the speech, 3 clipping only. */
export type ReclipType = 1 | 2 | 3

export const taskList = (query: ClipListQuery | FinishedListQuery, options: RequestOptions = {}) =>
  postList<NarrateTaskRecord>('/aigc/narrate/tasklist', query, options)

/** The task form as the cloud stores it, with the material it is made for. */
export const addTask = (payload: TaskForm, options: RequestOptions = {}) =>
  post('/aigc/narrate/addtask', payload, options)

/** The stored task form in `data.task`; `simple` leaves out its segments. */
export const getTask = (id: number) => post<{ task?: Record<string, unknown> }>('/aigc/narrate/gettask', { id, simple: true })

export const reclipTask = (id: number, type: ReclipType) => post('/aigc/narrate/reclip', { id, type })

export const stopTask = (id: number) => post('/aigc/narrate/stoptask', { id })

export const deleteTask = (id: number) => post('/aigc/narrate/deltask', { id })
