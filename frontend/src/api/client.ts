// The one thin layer over the cloud pass-through, and the one place where a refusal reaches the user.
// A call never rejects: cloud and transport failures both arrive as status 1 with the text in `msg`, and
// that text is toasted here unless the endpoint or the caller says otherwise, so screens only branch on
// success. A refused login (status 99) is not toasted: the backend has already emitted "loginEmit", which
// the frame answers by opening the login dialog.
import { HttpApi, type Resp } from '@/bridge'
import { EnvelopeStatus as Status } from '@/contract'
import { toast } from '@/utils/feedback'

// The envelope's statuses, under the name the API modules use.
export { EnvelopeStatus as Status } from '@/contract'

/**
 * How a refusal is shown: 'toast' shows the cloud's text, a function frames it (its result is shown),
 * 'silent' leaves it to the caller (a list that simply stays empty, a form that shows it in place).
 */
export type FailureReport = 'toast' | 'silent' | ((msg: string) => string)

export interface RequestOptions {
  failure?: FailureReport
  /** A refusal that only means "nothing to show" is a warning, not an error. */
  failureKind?: 'error' | 'warning'
  /** For endpoints whose success is not status 2: every other status but a refused login is a failure. */
  okStatus?: number
}

/** Shows the cloud's text, or this one when the cloud gave none. */
export const orSaid = (fallback: string) => (msg: string) => msg || fallback

export async function post<T = any>(path: string, data: unknown = {}, options: RequestOptions = {}): Promise<Resp<T>> {
  const answer = await send<T>(path, data)
  if (failed(answer.status, options.okStatus)) reportFailure(answer.msg ?? '', options)
  return answer
}

async function send<T>(path: string, data: unknown): Promise<Resp<T>> {
  try {
    // An empty answer has no status to branch on: it is a failure without a text.
    return (await HttpApi.POST<T>(path, data)) ?? { status: Status.failed, msg: '' }
  } catch (e) {
    return { status: Status.failed, msg: errorText(e) }
  }
}

function failed(status: number, okStatus: number | undefined): boolean {
  if (okStatus === undefined) return status === Status.failed
  return status !== okStatus && status !== Status.loginExpired
}

function reportFailure(msg: string, { failure = 'toast', failureKind = 'error' }: RequestOptions) {
  if (failure === 'silent') return
  const text = failure === 'toast' ? msg : failure(msg)
  if (text) toast(failureKind, text)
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
