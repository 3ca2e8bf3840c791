// The materials library's cloud paths, one thin typed function each over the pass-through client.
import { post } from './client'
import type { Resp } from '@/bridge'

/** A material as the list answers it; only the fields the library reads are named. */
export interface Material {
  id: number
  path: string
  remarks: string
  parsestatus: number
  parsedata: string
  status: number
  [field: string]: unknown
}

export interface MaterialClass {
  id: number
  name: string
}

export interface MaterialQuery {
  page: number
  size: number
  type: number
  keyword: string
  classid: number | null
}

export interface NewMaterial {
  remarks: string
  path: string
  classid: number | null
}

export const listMaterials = (query: MaterialQuery): Promise<Resp<never>> => post('/aigc/material/list', query)

export const listClasses = (): Promise<Resp<never>> => post('/aigc/material/classlist', {})

export const addMaterial = (m: NewMaterial): Promise<Resp<{ id: number; remarks: string }>> =>
  post('/aigc/material/add', { remarks: m.remarks, path: m.path, classid: m.classid, type: 1 })

export const deleteMaterial = (id: number): Promise<Resp> => post('/aigc/material/delete', { id })

export const clearAllMaterials = (): Promise<Resp> => post('/aigc/material/clearall', {})

/** A null id makes a new class; an id renames that class. */
export const saveClass = (id: number | null, name: string): Promise<Resp> =>
  post('/aigc/material/addclass', { id, name })

export const deleteClass = (id: number): Promise<Resp> => post('/aigc/material/delclass', { id })
