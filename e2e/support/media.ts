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
