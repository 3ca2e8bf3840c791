// A voice of the cloud's voice library.

/** A voice record of "/aigc/voice/list" and "/aigc/voice/get". */
export interface VoiceRecord {
  id: number
  pt: number
  name: string
  demo?: string
}
