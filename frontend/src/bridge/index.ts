// The page's only door to the backend: bound services as typed promises, backend events, window
// operations. The transport (WebKit message handler in the desktop window, WebSocket /bridge in browser
// mode) is chosen in ./transport and hidden from screens.
import { call, connect, events as wireEvents, installDragRegions, windowOp } from './transport'
import type { BackendEventName, BackendHandler } from './events'
import type { BlurResult, Config, EventHandler, SubtitleBand, OpenDialogOptions, Resp, SavedVoice, StatusRecord } from './types'

export type * from './types'
export type * from './events'
export { call }

/** The backend's events, typed by the map in ./events: a handler receives the payload its name carries. */
export const events = {
  on<K extends BackendEventName>(name: K, fn: BackendHandler<K>): void {
    wireEvents.on(name, fn as EventHandler)
  },
  /** Removes one handler, or every handler of the name when none is given. */
  off<K extends BackendEventName>(name: K, fn?: BackendHandler<K>): void {
    wireEvents.off(name, fn as EventHandler | undefined)
  },
}

export const AppConfig = {
  GetConfig: () => call<Config>('AppConfig', 'GetConfig'),
  SaveConfig: (c: Config) => call<string>('AppConfig', 'SaveConfig', c),
  GetClipConfigs: () => call<string>('AppConfig', 'GetClipConfigs'),
  SaveClipConfigs: (json: string) => call<string>('AppConfig', 'SaveClipConfigs', json),
  ClearTemp: (folder: 'temp' | 'output') => call<null>('AppConfig', 'ClearTemp', folder),
  GetVersion: () => call<string>('AppConfig', 'GetVersion'),
  GetAppName: () => call<string>('AppConfig', 'GetAppName'),
}

export const HttpApi = {
  /** Never rejects for cloud or transport failures: those arrive as status 1. */
  POST: <T = any>(path: string, data?: unknown) => call<Resp<T>>('HttpApi', 'POST', path, data ?? null),
}

export const Core = {
  Login: (phone: string, password: string) => call<StatusRecord>('Core', 'Login', phone, password),
  CheckLogin: () => call<Resp>('Core', 'CheckLogin'),
  GetUserInfo: () => call<StatusRecord>('Core', 'GetUserInfo'),
  GetNarrateTaskQueueCount: () => call<number>('Core', 'GetNarrateTaskQueueCount'),
  ParseVideo: (id: number, path: string, parseData: string) => call<null>('Core', 'ParseVideo', id, path, parseData),
  GetSavedVoices: () => call<SavedVoice[]>('Core', 'GetSavedVoices'),
  DeleteSavedVoice: (id: string) => call<null>('Core', 'DeleteSavedVoice', id),
  CloneVoice: (path: string, name: string) => call<Record<string, unknown>>('Core', 'CloneVoice', path, name),
  GetKeyFrameList: (materialId: number) => call<string[]>('Core', 'GetKeyFrameList', materialId),
  GenerateKeyFrame: (materialId: number, path: string) => call<boolean>('Core', 'GenerateKeyFrame', materialId, path),
  BlurSubtitle: (path: string, top: number, height: number) => call<BlurResult>('Core', 'BlurSubtitle', path, top, height),
  /** Finds the band of burnt-in subtitles by sampling frames across the film; takes seconds. */
  DetectSubtitleBand: (path: string) => call<SubtitleBand>('Core', 'DetectSubtitleBand', path),
  ExtractAudio: (path: string, start: number, length: number) => call<string>('Core', 'ExtractAudio', path, start, length),
  MergeAudio: (paths: string[]) => call<string>('Core', 'MergeAudio', paths),
  MergeVideos: (paths: string[]) => call<string>('Core', 'MergeVideos', paths),
  DownloadAndInstallFont: (name: string, url: string, install: boolean) =>
    call<null>('Core', 'DownloadAndInstallFont', name, url, install),
  OpenFilePath: (path: string) => call<null>('Core', 'OpenFilePath', path),
  CopyFileToDesktop: (path: string) => call<null>('Core', 'CopyFileToDesktop', path),
  DeleteFile: (path: string) => call<null>('Core', 'DeleteFile', path),
  OpenFileDialog: (options: OpenDialogOptions) => call<string>('Core', 'OpenFileDialog', options),
  OpenMultipleFilesDialog: (options: OpenDialogOptions) => call<string[]>('Core', 'OpenMultipleFilesDialog', options),
  InstallAppxPackage: (path: string) => call<null>('Core', 'InstallAppxPackage', path),
  RunUpdateProgram: (files: string) => call<null>('Core', 'RunUpdateProgram', files),
}

export const win = {
  setSize: (width: number, height: number) => windowOp('setSize', width, height),
  minimise: () => windowOp('minimise'),
  maximise: () => windowOp('maximise'),
  restore: () => windowOp('restore'),
  reload: () => windowOp('reload'),
  quit: () => windowOp('quit'),
  openURL: (url: string) => windowOp('openURL', url),
}

// End-to-end tests drive the backend through the same doors the screens use.
declare global {
  interface Window {
    __mireval?: { call: typeof call; events: typeof wireEvents; win: typeof win }
  }
}
if (typeof window !== 'undefined') {
  // Tests may listen to and emit names outside the vocabulary (their probes), so they get the untyped door.
  window.__mireval = { call, events: wireEvents, win }
  installDragRegions()
  // Unit tests stub the transport's socket themselves.
  if (import.meta.env.MODE !== 'test') connect()
}
