// Cloud endpoints of the frame: the version check and the clips left unfinished by an earlier run.
import { post } from './client'

export interface VersionRecord {
  version: string
  date?: string
  description?: string
  update_files?: string
}

export const getLatestVersion = () => post<VersionRecord>('/aigc/config/version', { from: 'soft' })

export const getClippingCount = () => post<{ count?: number }>('/aigc/narrate/clippingcount', {})

export const startAllClipping = () => post<{ started?: number }>('/aigc/narrate/startallclipping', {})
