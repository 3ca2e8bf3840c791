// Small rules of the materials library, kept free of components so they can be read and tested as tables.
import type { Material } from '@/api/materials'

export const ParseStatus = { unparsed: 0, parsing: 1, parsed: 2, failed: 3 } as const

export type TagType = 'default' | 'success' | 'error'

const tags: Record<number, { text: string; type: TagType }> = {
  [ParseStatus.unparsed]: { text: '未解析', type: 'default' },
  [ParseStatus.parsing]: { text: '解析中', type: 'default' },
  [ParseStatus.parsed]: { text: '已解析', type: 'success' },
  [ParseStatus.failed]: { text: '解析失败', type: 'error' },
}

export function parseTag(parsestatus: unknown): { text: string; type: TagType } {
  return (typeof parsestatus === 'number' && tags[parsestatus]) || { text: '请先解析', type: 'default' }
}

/** Parsing or parsed materials are never submitted again. */
export function needsParse(m: Pick<Material, 'parsestatus'>): boolean {
  return m.parsestatus !== ParseStatus.parsing && m.parsestatus !== ParseStatus.parsed
}

export function fileName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path
}

/** The user's note, or the file name when there is none. */
export function materialName(m: Pick<Material, 'remarks' | 'path'>): string {
  return m.remarks || fileName(m.path ?? '')
}

/** Elapsed seconds as "M分S秒", or "S秒" under a minute. */
export function formatWait(seconds: number): string {
  const minutes = Math.floor(seconds / 60)
  const rest = seconds % 60
  return minutes > 0 ? `${minutes}分${rest}秒` : `${rest}秒`
}

// The loopback media server and the cloud both take the path as a URL component; "#" breaks it.
export function hasIllegalPath(paths: string[]): boolean {
  return paths.some((p) => p.includes('#'))
}

/** The cloud refuses a path it already holds with one of these words. */
export function isDuplicateAnswer(msg: string | undefined): boolean {
  return !!msg && (msg.includes('已存在') || msg.includes('已添加'))
}

export const videoPattern = '*.mp4;*.mov;*.avi;*.mkv;*.mpg;*.mpeg;*.mpe;*.mpv;*.mp2;*.m1v;*.m2v;*.wmv;*.flv;*.f4v'

export const autoParseKey = 'narrate_autoParse_enabled'

/** On until the user turns it off: parsing right after import is what most imports want. */
export function readAutoParse(storage: Storage = localStorage): boolean {
  return storage.getItem(autoParseKey) !== 'false'
}

export function writeAutoParse(on: boolean, storage: Storage = localStorage) {
  storage.setItem(autoParseKey, on ? 'true' : 'false')
}
