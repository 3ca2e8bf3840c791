// Shared by the voice panel tests: a fake voice catalogue behind the cloud pass-through, and audio
// elements that report play and pause the way a browser does.
import { vi } from 'vitest'
import type { VoiceRecord } from '@/types/voice'

export const voice = (id: number, demo = `http://127.0.0.1:9/voice/demo/${id}`): VoiceRecord => ({
  id, pt: 5, name: `音色${id}`, demo,
})

/** Audio elements of the page and what they were asked to play; jsdom has no media playback. */
export function installAudio() {
  const started: string[] = []
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function (this: HTMLMediaElement) {
    started.push(this.src)
    Object.defineProperty(this, 'paused', { value: false, configurable: true })
    this.dispatchEvent(new Event('play'))
    return Promise.resolve()
  })
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(function (this: HTMLMediaElement) {
    if (this.paused) return
    Object.defineProperty(this, 'paused', { value: true, configurable: true })
    setTimeout(() => this.dispatchEvent(new Event('pause')))
  })
  return started
}
