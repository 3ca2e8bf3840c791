// Every event the backend or the cloud may deliver to the page, with its argument list. The C++ side
// declares the same names and payloads in lib/contract/events.hpp; a backend test reads this file and
// fails when the two disagree, so keep one entry per line in the form `name: [label: Type]`.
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
