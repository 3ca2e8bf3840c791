// The two browsers load one cloud list each and say the same things when that fails.
import { errorText, isOk, post } from '@/api/client'
import { toastError } from '@/utils/feedback'

/** The answer's list, or null after the failure has been shown. */
export async function loadCloudList<T>(path: string, request: Record<string, unknown>): Promise<T[] | null> {
  try {
    const answer = await post(path, request)
    if (isOk(answer)) return (answer.list ?? []) as T[]
    if (answer.status === 1) toastError(answer.msg)
    return null
  } catch (e) {
    toastError(`提交错误:${errorText(e)}`)
    return null
  }
}
