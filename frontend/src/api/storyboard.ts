// Cloud calls of the storyboard editor and the highlight panel. Each is one pass-through POST that never
// rejects: failures arrive as status 1 with the text in `msg`, already shown unless said otherwise.
import type { CloudSegment } from '@/types/segment'
import { post } from './client'
import { postList } from './list'

export type { CloudSegment }

export interface SegmentUpdate {
  id: number
  start: number
  end: number
  narration: string
  speechdir: string
  ost: number
}

export const segmentList = (taskId: number) => postList<CloudSegment>('/aigc/narrate/segmentlist', { id: taskId })

export const updateSegment = (segment: SegmentUpdate) => post('/aigc/narrate/segmentupdate', segment)

export const deleteSegment = (id: number) => post('/aigc/narrate/segmentdel', { id })

export const addSegment = (taskId: number) => post<{ id: number }>('/aigc/narrate/addsegment', { id: taskId })

export const sortSegments = (taskId: number, ids: number[]) =>
  post('/aigc/narrate/sortsegment', { taskid: taskId, segments: ids.map((id, sort) => ({ id, sort })) })

/** Silent: a material without highlights is no news for the user. */
export const highlightList = (materialId: number) =>
  post<{ list?: string[] }>('/aigc/narrate/gethighlightlist', { id: materialId }, { failure: 'silent' })

export interface SummaryRequest {
  materialId: number
  modelId: number
  channels: number[]
}

export const generateSummary = ({ materialId, modelId, channels }: SummaryRequest) =>
  post<{ summary?: string }>('/aigc/narrate/generatesummary', {
    id: materialId,
    model_id: modelId,
    force: false,
    ...(channels.length > 0 ? { channel: JSON.stringify(channels) } : {}),
  })
