// How the page reaches the backend. Two transports speak one JSON protocol:
//  - desktop window: window.webkit.messageHandlers.mireval.postMessage(text); the backend answers by
//    calling window.__mirevalReceive(message);
//  - browser mode: a WebSocket to ws://<host>/bridge, calls queued until it is open, reconnected with
//    backoff after a drop; calls in flight when it drops are rejected with a clear text.
// Messages:  {type:'call',id,service,method,args} → {type:'result',id,ok,value|error}
//            {type:'event',name,data:[...]} from the backend; {type:'emit',name,data:[...]} and
//            {type:'window',op,args:[...]} to it.
// The backend's loopback servers admit only callers that present this run's key: the desktop window
// injects it as window.__mirevalPageKey, browser mode prints the page's address with it as ?key=.
import type { EventHandler, WindowOp } from './types'

interface Pending {
  resolve: (value: any) => void
  reject: (error: Error) => void
}

interface Outgoing {
  type: 'call' | 'emit' | 'window'
  [key: string]: unknown
}

interface Channel {
  readonly desktop: boolean
  send(message: Outgoing): void
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, { postMessage(message: string): void }> }
    __mirevalReceive?: (message: unknown) => void
    __mirevalPageKey?: string
  }
}

const HANDLER_NAME = 'mireval'
const RECONNECT_FIRST_MS = 200
const RECONNECT_MAX_MS = 5000

const pending = new Map<number, Pending>()
const listeners = new Map<string, Set<EventHandler>>()
let nextId = 1

function deliverEvent(name: string, data: unknown[]): void {
  for (const fn of [...(listeners.get(name) ?? [])]) {
    try {
      fn(...data)
    } catch (e) {
      console.error(`event handler for "${name}" failed`, e)
    }
  }
}

/** Handles one message from the backend (a JSON object or its text). */
export function receive(raw: unknown): void {
  let message: any = raw
  if (typeof raw === 'string') {
    try {
      message = JSON.parse(raw)
    } catch {
      return
    }
  }
  if (!message || typeof message !== 'object') return
  if (message.type === 'result') {
    const call = pending.get(message.id)
    if (!call) return
    pending.delete(message.id)
    if (message.ok) call.resolve(message.value ?? undefined)
    else call.reject(new Error(String(message.error ?? '')))
  } else if (message.type === 'event') {
    deliverEvent(String(message.name), Array.isArray(message.data) ? message.data : [message.data])
  }
}

function rejectPending(text: string): void {
  const calls = [...pending.values()]
  pending.clear()
  for (const call of calls) call.reject(new Error(text))
}

class DesktopChannel implements Channel {
  readonly desktop = true
  constructor(private readonly handler: { postMessage(message: string): void }) {
    window.__mirevalReceive = receive
  }
  send(message: Outgoing): void {
    this.handler.postMessage(JSON.stringify(message))
  }
}

/** Browser mode: one WebSocket, kept open for the life of the page. */
export class SocketChannel implements Channel {
  readonly desktop = false
  private socket: WebSocket | null = null
  private queue: string[] = []
  private delay = RECONNECT_FIRST_MS

  constructor(private readonly url: string) {
    this.open()
  }

  send(message: Outgoing): void {
    const text = JSON.stringify(message)
    if (this.socket?.readyState === WebSocket.OPEN) this.socket.send(text)
    else this.queue.push(text)
  }

  private open(): void {
    const socket = new WebSocket(this.url)
    this.socket = socket
    socket.onopen = () => {
      this.delay = RECONNECT_FIRST_MS
      const queued = this.queue
      this.queue = []
      for (const text of queued) socket.send(text)
    }
    socket.onmessage = (e) => receive(e.data)
    socket.onclose = () => {
      if (this.socket !== socket) return
      this.socket = null
      rejectPending('与后台的连接已断开 (bridge connection lost)')
      setTimeout(() => this.open(), this.delay)
      this.delay = Math.min(this.delay * 2, RECONNECT_MAX_MS)
    }
  }
}

// Read once: the page's own navigation may drop the query later.
const runKey = window.__mirevalPageKey ?? new URLSearchParams(location.search).get('key') ?? ''

/** This run's key, for addresses of the backend's loopback servers (media URLs); empty when none was given. */
export function pageKey(): string {
  return runKey
}

function createChannel(): Channel {
  const handler = window.webkit?.messageHandlers?.[HANDLER_NAME]
  if (handler) return new DesktopChannel(handler)
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:'
  const key = runKey ? `?key=${encodeURIComponent(runKey)}` : ''
  return new SocketChannel(`${scheme}//${location.host}/bridge${key}`)
}

let channel: Channel | null = null
function current(): Channel {
  channel ??= createChannel()
  return channel
}

/** Opens the transport now, so backend events reach the page before its first call. */
export function connect(): void {
  current()
}

/** Calls a bound operation; resolves with its JSON result, rejects with the backend's error text. */
export function call<T>(service: string, method: string, ...args: unknown[]): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const id = nextId++
    pending.set(id, { resolve, reject })
    try {
      current().send({ type: 'call', id, service, method, args })
    } catch (e) {
      pending.delete(id)
      reject(e instanceof Error ? e : new Error(String(e)))
    }
  })
}

export const events = {
  /** Every later delivery of `name` reaches `fn`, until off(). */
  on(name: string, fn: EventHandler): void {
    if (!listeners.has(name)) listeners.set(name, new Set())
    listeners.get(name)!.add(fn)
  },
  /** Removes one handler, or every handler of the name when none is given. */
  off(name: string, fn?: EventHandler): void {
    if (fn) listeners.get(name)?.delete(fn)
    else listeners.delete(name)
  },
  /** Reaches the backend's subscribers and the page's own. */
  emit(name: string, ...data: unknown[]): void {
    current().send({ type: 'emit', name, data })
    deliverEvent(name, data)
  },
}

/** Window operations: the native window does them; a browser tab does what a tab can. */
export function windowOp(op: WindowOp, ...args: unknown[]): void {
  const ch = current()
  if (ch.desktop) {
    ch.send({ type: 'window', op, args })
    return
  }
  if (op === 'reload') location.reload()
  else if (op === 'openURL') window.open(String(args[0] ?? ''), '_blank', 'noopener')
  else if (op === 'quit') ch.send({ type: 'window', op, args })
}

/** The drag region an element lies in: the nearest computed --app-region of it or an ancestor. */
export function appRegion(element: Element | null): 'drag' | 'no-drag' | '' {
  for (let el = element; el; el = el.parentElement) {
    const value = getComputedStyle(el).getPropertyValue('--app-region').trim()
    if (value === 'drag' || value === 'no-drag') return value
  }
  return ''
}

/** A primary-button press in a drag region moves the frameless window. */
export function installDragRegions(): void {
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.detail > 1) return
    if (appRegion(e.target instanceof Element ? e.target : null) !== 'drag') return
    e.preventDefault()
    windowOp('startDrag', e.screenX, e.screenY)
  })
}
