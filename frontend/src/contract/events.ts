// The page's side of the wire vocabulary: every event the backend or the cloud may deliver, with its
// argument list, and the statuses of a narration task. The backend declares the same names in
// src/events/wire_events.hpp and src/events/task_status.hpp; a backend test reads this file and fails when
// the two disagree, so keep one entry per line in the form `name: [label: Type]`.
import type { AccountRecord } from '@/types/account'
import type { Material } from '@/types/material'
import type { CancelTaskOrder, ClipTaskOrder, NarrateTaskRecord } from '@/types/task'
import type { MergeVideoProgress, ParseVideoProgress, SubtitleBandProgress } from '@/types/progress'

export interface BackendEvents {
  msgEvent: [text: string]
  parseVideo: [progress: ParseVideoProgress]
  mergeVideo: [progress: MergeVideoProgress]
  subtitleBandProgress: [progress: SubtitleBandProgress]
  loginEmit: [nothing: null]
  clipTask: [order: ClipTaskOrder]
  cancelTask: [order: CancelTaskOrder]
  changeNarrateTask: [task: NarrateTaskRecord]
  changeMaterial: [material: Material]
  changeUserInfo: [account: AccountRecord]
  alertEvent: [text: string]
}

export type BackendEventName = keyof BackendEvents

export type BackendHandler<K extends BackendEventName> = (...data: BackendEvents[K]) => void

/** INIT, GENING and GENOK are set by the cloud while it writes the script; the rest by the local engine. */
export type TaskStatus =
  | 'INIT'
  | 'GENING'
  | 'GENOK'
  | 'CLIP'
  | 'VOICEOK'
  | 'EDITING'
  | 'COMPOUND'
  | 'EXPORT_DRAFT'
  | 'SUCCESS'
  | 'FAIL'
