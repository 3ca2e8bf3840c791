// The real length of an audio file as the web view reads it from the file's own header.
const measureTimeoutMs = 10_000

export function measureDuration(url: string): Promise<number> {
  return new Promise((resolve, reject) => {
    const audio = new Audio()
    const done = (finish: () => void) => {
      clearTimeout(timer)
      audio.removeAttribute('src')
      audio.load()
      finish()
    }
    const timer = setTimeout(() => done(() => reject(new Error('读取时长超时'))), measureTimeoutMs)
    audio.preload = 'metadata'
    audio.addEventListener('loadedmetadata', () => {
      const seconds = audio.duration
      done(() => (Number.isFinite(seconds) ? resolve(seconds) : reject(new Error('时长未知'))))
    })
    audio.addEventListener('error', () => done(() => reject(new Error('无法加载音频'))))
    audio.src = url
  })
}
