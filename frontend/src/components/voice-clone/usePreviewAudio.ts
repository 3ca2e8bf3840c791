// One audio element per panel: starting a preview stops the one before, so only one plays at a time.
import { onBeforeUnmount, ref } from 'vue'
import { errorText } from '@/api/client'

export type PlayKey = string | number

export function usePreviewAudio(onError: (text: string) => void) {
  const playing = ref<PlayKey | null>(null)
  let audio: HTMLAudioElement | null = null

  function element(): HTMLAudioElement {
    if (audio) return audio
    audio = new Audio()
    audio.addEventListener('ended', () => (playing.value = null))
    audio.addEventListener('error', () => {
      if (playing.value === null) return
      playing.value = null
      onError('音频播放失败，文件可能不存在或格式不支持')
    })
    return audio
  }

  function stop() {
    audio?.pause()
    playing.value = null
  }

  async function play(key: PlayKey, url: string) {
    stop()
    const el = element()
    el.src = url
    playing.value = key
    try {
      await el.play()
    } catch (e) {
      // A pause before playback began, or a load failure the error event already reported.
      if (playing.value !== key || el.error || (e instanceof DOMException && e.name === 'AbortError')) return
      playing.value = null
      onError(`音频播放失败: ${errorText(e)}`)
    }
  }

  function toggle(key: PlayKey, url: string) {
    if (playing.value === key) stop()
    else void play(key, url)
  }

  onBeforeUnmount(() => {
    stop()
    if (audio) audio.removeAttribute('src')
  })

  return { playing, play, stop, toggle }
}
