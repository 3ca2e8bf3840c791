// Page-bus events through which the narration page reaches screens that are built elsewhere (the
// creation dialog, the storyboard editor) and through which the materials tab reaches this page.
import { pageBus } from '@/utils/pageBus'
import type { NarrateTaskRecord } from '@/api/narrate'

export const NarrateEvent = {
  /** Payload `EditTaskRequest`: open the creation dialog on an existing task. */
  editTask: 'narrate_edit_task',
  /** Payload `StoryboardRequest`: open the storyboard editor of a task. */
  editStoryboard: 'narrate_edit_storyboard',
  /** Payload `OpenListRequest`: open the finished-video list of a material. */
  openFinishedList: 'narrate_open_list',
  /** Payload `TaskSavedNotice`: the creation dialog saved a task. */
  taskSaved: 'narrate_task_saved',
} as const

export interface EditTaskRequest {
  task: NarrateTaskRecord
  /** Which list asked: the finished-video list reloads after a save, the clip list relies on events. */
  from: 'cliplist' | 'list'
}

export interface StoryboardRequest {
  materialId: number
  taskId: number
  plan: number
  videoPath: string
}

export interface OpenListRequest {
  materialId: number
  materialPath?: string
}

export interface TaskSavedNotice {
  from?: 'cliplist' | 'list'
}

export function requestEditTask(request: EditTaskRequest) {
  pageBus.emit(NarrateEvent.editTask, request)
}

export function requestStoryboard(request: StoryboardRequest) {
  pageBus.emit(NarrateEvent.editStoryboard, request)
}
