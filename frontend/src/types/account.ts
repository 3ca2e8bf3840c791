// The account as the cloud sends it: the title bar's record and the pushed changes of it.
export interface AccountRecord {
  id?: number
  acc?: string
  notice?: string
  [key: string]: unknown
}
