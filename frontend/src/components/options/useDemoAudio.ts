// Voice demos: one audio element per panel, and one demo playing in the whole page at a time, so
// starting a demo anywhere silences the one before it.
import { onBeforeUnmount, ref } from 'vue'
import { errorText } from '@/api/client'
import { toastError } from '@/utils/feedback'
import { mediaUrl } from '@/utils/mediaUrl'

let sounding: HTMLAudioElement | null = null

export function useDemoAudio<K>() {
  const audio = new Audio()
  /** The key of the item whose demo plays, or null. */
  const playing = ref<K | null>(null)
  /** Between asking for a start and the start itself the element's own pause events are stale. */
  let starting = false
  /** Each start counts; the answer of an overtaken start must not touch the current one. */
  let attempt = 0
  let timer: ReturnType<typeof setTimeout> | undefined

  const stopped = () => {
    if (!starting) playing.value = null
  }
  audio.addEventListener('pause', stopped)
  audio.addEventListener('ended', stopped)

  function start() {
    if (sounding && sounding !== audio) sounding.pause()
    sounding = audio
    const mine = ++attempt
    audio.play().then(
      () => {
        if (mine === attempt) starting = false
      },
      (e: unknown) => {
        if (mine !== attempt) return
        starting = false
        // A start overtaken by another click or a stop is no failure.
        if (e instanceof DOMException && e.name === 'AbortError') return
        playing.value = null
        toastError('音频播放失败: ' + errorText(e))
      },
    )
  }

  /** Plays the demo at `url` for `key`, after `delayMs` (the browser waits for its cards to settle). */
  function play(key: K, url: string, delayMs = 0) {
    clearTimeout(timer)
    attempt++
    starting = true
    audio.pause()
    playing.value = key
    audio.src = mediaUrl(url)
    if (delayMs > 0) timer = setTimeout(start, delayMs)
    else start()
  }

  function stop() {
    clearTimeout(timer)
    attempt++
    starting = false
    audio.pause()
    playing.value = null
  }

  function toggle(key: K, url: string, delayMs = 0) {
    if (playing.value === key) stop()
    else play(key, url, delayMs)
  }

  onBeforeUnmount(() => {
    stop()
    if (sounding === audio) sounding = null
  })

  return { playing, play, stop, toggle }
}
