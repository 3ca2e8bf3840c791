// The one thin layer over the cloud pass-through. A call never rejects: cloud and transport failures
// both arrive as status 1 with the text in `msg`; a refused login (status 99) has already made the
// backend emit "loginEmit", which the frame answers by opening the login dialog.
import { HttpApi, type Resp } from '@/bridge'

export const Status = { ok: 2, failed: 1, loginExpired: 99, cloneOk: 200, needCaptcha: 66 } as const

export async function post<T = any>(path: string, data: unknown = {}): Promise<Resp<T>> {
  try {
    return await HttpApi.POST<T>(path, data)
  } catch (e) {
    return { status: Status.failed, msg: errorText(e) }
  }
}

export function isOk<T>(r: Resp<T>): boolean {
  return r.status === Status.ok
}

/** The text of a rejected bound call, whatever was thrown. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message
  if (typeof e === 'string') return e
  return String(e)
}
