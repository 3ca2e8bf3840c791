// Cloud endpoints of the frame: the version check and the clips left unfinished by an earlier run. All
// three run unasked at start-up, so a refusal stays off the screen.
import { post, type RequestOptions } from './client'

export interface VersionRecord {
  version: string
  date?: string
  description?: string
  update_files?: string
}

const silent: RequestOptions = { failure: 'silent' }

export const getLatestVersion = () => post<VersionRecord>('/aigc/config/version', { from: 'soft' }, silent)

export const getClippingCount = () => post<{ count?: number }>('/aigc/narrate/clippingcount', {}, silent)

export const startAllClipping = () => post<{ started?: number }>('/aigc/narrate/startallclipping', {}, silent)
