import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// A stand-in for the browser's WebSocket that the test opens, feeds and drops by hand.
class FakeSocket {
  static CONNECTING = 0
  static OPEN = 1
  static CLOSED = 3
  static all: FakeSocket[] = []
  readyState = FakeSocket.CONNECTING
  sent: any[] = []
  onopen: (() => void) | null = null
  onmessage: ((e: { data: string }) => void) | null = null
  onclose: (() => void) | null = null
  constructor(readonly url: string) {
    FakeSocket.all.push(this)
  }
  send(text: string) {
    this.sent.push(JSON.parse(text))
  }
  open() {
    this.readyState = FakeSocket.OPEN
    this.onopen?.()
  }
  answer(message: unknown) {
    this.onmessage?.({ data: JSON.stringify(message) })
  }
  drop() {
    this.readyState = FakeSocket.CLOSED
    this.onclose?.()
  }
}

async function freshTransport() {
  vi.resetModules()
  return import('./transport')
}

describe('bridge transport (browser mode)', () => {
  beforeEach(() => {
    FakeSocket.all = []
    vi.useFakeTimers()
    vi.stubGlobal('WebSocket', FakeSocket)
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
  })

  it('should queue calls until the socket opens and resolve or reject them by id', async () => {
    const t = await freshTransport()
    const ok = t.call<string>('AppConfig', 'GetAppName')
    const bad = t.call('Core', 'OpenFilePath', '/nope')
    const ws = FakeSocket.all[0]
    expect(ws.url).toBe(`ws://${location.host}/bridge`)
    expect(ws.sent).toEqual([])
    ws.open()
    expect(ws.sent.map((m) => [m.type, m.service, m.method, m.args])).toEqual([
      ['call', 'AppConfig', 'GetAppName', []],
      ['call', 'Core', 'OpenFilePath', ['/nope']],
    ])
    ws.answer({ type: 'result', id: ws.sent[1].id, ok: false, error: '文件不存在' })
    ws.answer({ type: 'result', id: ws.sent[0].id, ok: true, value: 'Mireval' })
    await expect(ok).resolves.toBe('Mireval')
    await expect(bad).rejects.toThrow('文件不存在')
  })

  it('should reject calls in flight on a drop and reconnect with growing delays', async () => {
    const t = await freshTransport()
    const pending = t.call('Core', 'MergeVideos', ['a', 'b'])
    FakeSocket.all[0].open()
    FakeSocket.all[0].drop()
    await expect(pending).rejects.toThrow('bridge connection lost')
    vi.advanceTimersByTime(200)
    expect(FakeSocket.all).toHaveLength(2)
    FakeSocket.all[1].drop()
    vi.advanceTimersByTime(200)
    expect(FakeSocket.all).toHaveLength(2) // the second wait is longer
    vi.advanceTimersByTime(200)
    expect(FakeSocket.all).toHaveLength(3)
    const later = t.call<number>('Core', 'GetNarrateTaskQueueCount')
    FakeSocket.all[2].open()
    FakeSocket.all[2].answer({ type: 'result', id: FakeSocket.all[2].sent[0].id, ok: true, value: 3 })
    await expect(later).resolves.toBe(3)
  })

  it('should deliver backend events to every handler until off, and send page emissions', async () => {
    const t = await freshTransport()
    const seen: unknown[][] = []
    const handler = (...data: unknown[]) => seen.push(data)
    t.events.on('msgEvent', handler)
    t.events.emit('clipTask', { id: 1, speek: true })
    const ws = FakeSocket.all[0]
    ws.open()
    expect(ws.sent).toEqual([{ type: 'emit', name: 'clipTask', data: [{ id: 1, speek: true }] }])
    ws.answer({ type: 'event', name: 'msgEvent', data: ['一'] })
    t.events.off('msgEvent')
    ws.answer({ type: 'event', name: 'msgEvent', data: ['二'] })
    expect(seen).toEqual([['一']])
  })

  it('should present the run key of the address it was opened with, even after the address changes', async () => {
    history.replaceState(null, '', '/?key=k%2B1')
    try {
      const t = await freshTransport()
      history.replaceState(null, '', '/#/narrate')
      t.connect()
      expect(FakeSocket.all[0].url).toBe(`ws://${location.host}/bridge?key=k%2B1`)
      expect(t.pageKey()).toBe('k+1')
    } finally {
      history.replaceState(null, '', '/')
    }
  })

  it('should prefer the key the desktop window injected', async () => {
    vi.stubGlobal('__mirevalPageKey', 'injected')
    const t = await freshTransport()
    expect(t.pageKey()).toBe('injected')
  })
})

describe('drag regions', () => {
  it('should take the nearest --app-region of the element or its ancestors', async () => {
    const t = await freshTransport()
    document.body.innerHTML = `
      <header style="--app-region: drag"><span id="title">t</span>
        <div style="--app-region: no-drag"><button id="close">x</button></div></header>
      <main><p id="content">c</p></main>`
    expect(t.appRegion(document.getElementById('title'))).toBe('drag')
    expect(t.appRegion(document.getElementById('close'))).toBe('no-drag')
    expect(t.appRegion(document.getElementById('content'))).toBe('')
  })
})
