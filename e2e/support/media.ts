// Media made at test time with ffmpeg's generators: nothing binary is committed.
import { execFileSync } from 'node:child_process'
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'

export interface FilmOptions {
  /** File name without extension (default "film"). */
  name?: string
  seconds?: number
  /** The lavfi picture source (default testsrc2). */
  picture?: string
  /** Frequency of the sine tone that serves as the film's sound. */
  toneHz?: number
  /** Folder to write into (default a fresh temporary one). */
  folder?: string
}

/** A 320x240, 25 fps H.264/AAC film with a moving test picture and a tone; returns its path. */
export function makeFilm(options: FilmOptions = {}): string {
  const { name = 'film', seconds = 4, picture = 'testsrc2', toneHz = 440 } = options
  const folder = options.folder ?? mkdtempSync(path.join(tmpdir(), 'mireval-film-'))
  const file = path.join(folder, `${name}.mp4`)
  execFileSync('ffmpeg', ['-v', 'error', '-y',
    '-f', 'lavfi', '-i', `${picture}=size=320x240:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=${toneHz}:duration=${seconds}`,
    '-shortest', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file])
  return file
}

/** A script for a film of ten seconds or more: narration, source sound, narration. */
export const threeSegments = [
  { start: 1, end: 4, ost: 0, narration: '故事从一个平静的早晨开始。' },
  { start: 5, end: 7, ost: 1, narration: '' },
  { start: 7, end: 9.5, ost: 0, narration: '然后一切都变了。' },
]

/** Size of the films of makeSubtitledFilm. */
export const subtitledFilmSize = { width: 640, height: 360 }

/** Where makeSubtitledFilm draws its sentences: the top of the text box and the font size, in source rows. */
export const burntInText = { y: 300, fontSize: 26 }

const burntInSentences = [
  '我们终于到了这座城市', '天亮之前必须离开这里', '你还记得那天发生了什么吗', '他从来没有告诉过任何人',
  '这条路一直通向海边', '别回头一直往前走', '所有的答案都在那封信里', '明天早上我们再见面',
]

export interface SubtitledFilmOptions {
  /** File name without extension (default "subtitled"). */
  name?: string
  seconds?: number
  /** Without them the film is the same moving picture with no text at all. */
  subtitles?: boolean
  folder?: string
}

/**
 * A 640x360 film like a subtitled movie: a slowly moving colour gradient with a drifting square and,
 * near the bottom, a new white sentence with a black border every 2 seconds (a CJK font, as the films
 * our users narrate carry Chinese subtitles). Returns its path.
 */
export function makeSubtitledFilm(options: SubtitledFilmOptions = {}): string {
  const { name = 'subtitled', seconds = 30, subtitles = true } = options
  const { width, height } = subtitledFilmSize
  const folder = options.folder ?? mkdtempSync(path.join(tmpdir(), 'mireval-film-'))
  const file = path.join(folder, `${name}.mp4`)
  const font = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'
  const sentences = Array.from({ length: Math.ceil(seconds / 2) }, (_, i) =>
    `drawtext=fontfile=${font}:text='${burntInSentences[i % burntInSentences.length]}':fontsize=${burntInText.fontSize}` +
    `:fontcolor=white:borderw=2:bordercolor=black:x=(w-tw)/2:y=${burntInText.y}:enable='gte(t,${i * 2})*lt(t,${i * 2 + 2})'`)
  const scene = `[0:v][1:v]overlay=x='60+t*12':y='80+20*sin(t)'`
  execFileSync('ffmpeg', ['-v', 'error', '-y',
    '-f', 'lavfi', '-i', `gradients=size=${width}x${height}:rate=25:duration=${seconds}:speed=0.02:nb_colors=3:c0=0x1c2a3a:c1=0x5a4632:c2=0x2e5a4a:seed=7`,
    '-f', 'lavfi', '-i', `color=c=0x305070:size=60x60:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=220:duration=${seconds}`,
    '-filter_complex', [scene, ...(subtitles ? sentences : [])].join(',') + '[v]',
    '-map', '[v]', '-map', '2:a', '-shortest',
    // A key frame every second, as tools that look at a film by its key frames find in real films.
    '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '25', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file])
  return file
}
