// The voices of the cloud: its library, and the account's cloned voices.

/** A voice record of "/aigc/voice/list" and "/aigc/voice/get". */
export interface VoiceRecord {
  id: number
  pt: number
  name: string
  demo?: string
}

/** A voice cloned by the cloud ("/aigc/voice/clonelist", `Core.CloneVoice`). */
export interface ClonedVoice {
  id: number | string
  name: string
  local_path: string
  /** What later tasks name as their clone. */
  clone_file_name: string
  created_at: string
}
