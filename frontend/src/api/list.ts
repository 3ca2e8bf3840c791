// List calls: the pass-through POST whose records arrive in `list` (with `total` when the list pages), typed
// here once so that no screen casts them.
import type { ListResp } from '@/bridge'
import { post, type RequestOptions } from './client'

export const postList = <T>(path: string, data: unknown = {}, options: RequestOptions = {}): Promise<ListResp<T>> =>
  post<never>(path, data, options)
