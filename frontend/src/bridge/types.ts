// Records that cross the bridge, with the backend's JSON keys.

export interface Config {
  width: number
  height: number
  theme: string
  modelname: string
  gpuup: boolean
  cv: string
  openproxy: boolean
  concurrency: number
}

/** The cloud's answer envelope, or the local failure record (status 1) when the exchange itself failed. */
export interface Resp<T = any> {
  status: number
  msg: string
  data?: T
  id?: number
  total?: number
  list?: any[]
}

/** A list call's answer: its records in `list`, and their count over all pages in `total` where it pages. */
export interface ListResp<T> extends Resp<never> {
  list?: T[]
}

/** A status record of the bound account operations (1 failure / not logged in, 2 success). */
export interface StatusRecord<T = any> {
  status: number
  msg: string
  data?: T
}

export interface DialogFilter {
  DisplayName?: string
  Pattern: string
}

export interface OpenDialogOptions {
  DefaultDirectory?: string
  DefaultFilename?: string
  Title?: string
  Filters?: DialogFilter[]
  ShowHiddenFiles?: boolean
  CanCreateDirectories?: boolean
  ResolvesAliases?: boolean
  TreatPackagesAsDirectories?: boolean
}

/** A voice of the local library, as the backend lists it. */
export interface SavedVoice {
  id: string
  name: string
  file_name: string
  file_path: string
  /** Unix seconds. */
  create_at: number
}

export interface BlurResult {
  [key: string]: unknown
}

/** The band of the source's own burnt-in subtitles, in source pixels; top and height are 0 when none was found. */
export interface SubtitleBand {
  found: boolean
  top: number
  height: number
  /** 0..1: how sure the detection is. */
  confidence: number
}

export type EventHandler = (...data: any[]) => void

/** Window operations of the frameless window (desktop) or the tab (browser mode). */
export type WindowOp = 'minimise' | 'maximise' | 'restore' | 'setSize' | 'reload' | 'quit' | 'openURL' | 'startDrag'
