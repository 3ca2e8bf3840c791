// Cloud calls of the voice library and the account's cloned voices.
import type { ClonedVoice, VoiceRecord } from '@/types/voice'
import { orSaid, post, Status } from './client'
import { postList } from './list'

export interface VoiceQuery {
  pt: number
  cateid: number | null
  page: number
  size: number
  ismy: boolean
}

/** One page of the library. */
export const listVoices = (query: VoiceQuery) => postList<VoiceRecord>('/aigc/voice/list', { ...query })

export const getVoice = (id: number) => post<VoiceRecord>('/aigc/voice/get', { id })

/** Answers status 200 on success, not the 2 of the other endpoints. */
export const listClonedVoices = (page: number, size: number) =>
  postList<ClonedVoice>('/aigc/voice/clonelist', { page, size }, { failure: orSaid('加载失败'), okStatus: Status.cloneOk })

/** Answers status 200 on success, not the 2 of the other endpoints. */
export const deleteClonedVoice = (id: number | string) =>
  post('/aigc/voice/clonedelete', { id }, { failure: orSaid('删除失败'), okStatus: Status.cloneOk })
