// The materials library's cloud paths, one thin typed function each over the pass-through client.
import { post } from './client'
import type { Resp } from '@/bridge'

import type { Material, MaterialClass } from '@/types/material'

export type { Material, MaterialClass }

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

/** Without a class id (or with null) the list spans every class. */
export const listMaterials = (query: MaterialQuery | Omit<MaterialQuery, 'classid'>): Promise<Resp<never>> =>
  post('/aigc/material/list', query)

export const listClasses = (): Promise<Resp<never>> => post('/aigc/material/classlist', {})

export const addMaterial = (m: NewMaterial): Promise<Resp<{ id: number; remarks: string }>> =>
  post('/aigc/material/add', { remarks: m.remarks, path: m.path, classid: m.classid, type: 1 })

/** The whole record (with its script lines) in `data`; `simple` asks for the material alone. */
export const materialDetail = <T = Record<string, unknown>>(id: number, options: { simple?: true } = {}) =>
  post<T>('/aigc/material/detail', { id, ...options })

export const deleteMaterial = (id: number): Promise<Resp> => post('/aigc/material/delete', { id })

export const clearAllMaterials = (): Promise<Resp> => post('/aigc/material/clearall', {})

/** A null id makes a new class; an id renames that class. */
export const saveClass = (id: number | null, name: string): Promise<Resp> =>
  post('/aigc/material/addclass', { id, name })

export const deleteClass = (id: number): Promise<Resp> => post('/aigc/material/delclass', { id })
