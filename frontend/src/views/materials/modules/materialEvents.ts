// What the materials tab asks of screens outside it, as page-bus events.
import { pageBus } from '@/utils/pageBus'
import { NarrateEvent, type OpenListRequest } from '@/views/narrate/modules/narrateEvents'

/** A material as the creation dialog and the finished-video list take it. */
export interface MaterialRef {
  id: number
  path: string
}

export const MaterialEvent = {
  /** Payload `CreateTaskRequest`: open the task creation dialog with these materials. */
  createTask: 'narrate_create_task',
  /** Payload `OpenListRequest` of the narration page: open a material's finished-video list. */
  openFinishedList: NarrateEvent.openFinishedList,
} as const

export interface CreateTaskRequest {
  materials: MaterialRef[]
}

export function openCreation(materials: MaterialRef[]) {
  pageBus.emit(MaterialEvent.createTask, { materials } satisfies CreateTaskRequest)
}

export function openFinishedVideos(m: MaterialRef) {
  pageBus.emit(MaterialEvent.openFinishedList, { materialId: m.id, materialPath: m.path } satisfies OpenListRequest)
}
