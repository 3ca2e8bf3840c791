// The materials library's records, as the cloud's lists and pushes carry them.

/** A material as the list answers it; only the fields the page reads are named. */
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

/** A material as the creation dialog and the finished-video list take it. */
export interface MaterialRef {
  id: number
  path: string
}
