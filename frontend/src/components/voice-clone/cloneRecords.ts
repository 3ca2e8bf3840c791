// Records of the cloned-voice panel and what it needs from the backend and the cloud.
import type { ListResp, OpenDialogOptions, Resp } from '@/bridge'
import type { ClonedVoice } from '@/types/voice'
import type { Notify } from '@/utils/notify'

export type { ClonedVoice }

/** A recording of the local voice library (`Core.GetSavedVoices`). */
export interface LibraryVoice {
  id: string
  name: string
  file_name: string
  file_path: string
  create_at: number
}

export interface CloneDeps {
  cloneVoice(path: string, name: string): Promise<Record<string, unknown>>
  savedVoices(): Promise<unknown>
  deleteSavedVoice(id: string): Promise<unknown>
  openFile(options: OpenDialogOptions): Promise<string>
  listClonedVoices(page: number, size: number): Promise<ListResp<ClonedVoice>>
  deleteClonedVoice(id: number | string): Promise<Resp>
  notify: Notify
}

/** Cloned-voice answers succeed with 200, not the 2 of the other endpoints. */
export const cloneOk = 200
export const clonePageSize = 20

export function clonedVoiceFrom(record: Record<string, unknown>): ClonedVoice {
  const text = (key: string) => (typeof record[key] === 'string' ? (record[key] as string) : '')
  const id = record.id
  return {
    id: typeof id === 'number' || typeof id === 'string' ? id : '',
    name: text('name'),
    local_path: text('local_path'),
    clone_file_name: text('clone_file_name'),
    created_at: text('created_at'),
  }
}

/** The label of a cloned voice: its name, else its clone file name. */
export function cloneLabel(voice: { name?: string; clone_file_name?: string }): string {
  return voice.name || voice.clone_file_name || ''
}
