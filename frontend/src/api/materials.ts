// The materials library's cloud paths, one thin typed function each over the pass-through client.
import { post, type RequestOptions } from './client'
import { postList } from './list'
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

const silent: RequestOptions = { failure: 'silent' }

/** Without a class id (or with null) the list spans every class. Silent unless asked: the list stays empty. */
export const listMaterials = (
  query: MaterialQuery | Omit<MaterialQuery, 'classid'>,
  options: RequestOptions = silent,
) => postList<Material>('/aigc/material/list', query, options)

/** Silent unless asked: the class filter simply stays empty. */
export const listClasses = (options: RequestOptions = silent) =>
  postList<MaterialClass>('/aigc/material/classlist', {}, options)

/** Silent: the import tells a duplicate from other refusals itself. */
export const addMaterial = (m: NewMaterial): Promise<Resp<{ id: number; remarks: string }>> =>
  post('/aigc/material/add', { remarks: m.remarks, path: m.path, classid: m.classid, type: 1 }, silent)

/** The whole record (with its script lines) in `data`; `simple` asks for the material alone. */
export const materialDetail = <T = Record<string, unknown>>(id: number, options: { simple?: true } = {}) =>
  post<T>('/aigc/material/detail', { id, ...options })

export const deleteMaterial = (id: number, options: RequestOptions = {}): Promise<Resp> =>
  post('/aigc/material/delete', { id }, options)

export const clearAllMaterials = (): Promise<Resp> =>
  post('/aigc/material/clearall', {}, { failure: (msg) => msg || '清空失败' })

/** A null id makes a new class; an id renames that class. */
export const saveClass = (id: number | null, name: string): Promise<Resp> =>
  post('/aigc/material/addclass', { id, name }, { failure: (msg) => `添加失败：${msg}` })

export const deleteClass = (id: number): Promise<Resp> => post('/aigc/material/delclass', { id })
