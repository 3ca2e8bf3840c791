// The music panel's file rules.

export const musicPattern = '*.mp3;*.wav;*.flac;*.aac;*.ogg;*.aiff;*.wma;*.m4a;'

/** The file's name as shown: the part after the last slash, Windows backslashes counted as slashes. */
export function musicFileName(path: string): string {
  const normalised = path.replace(/\\/g, '/')
  return normalised.slice(normalised.lastIndexOf('/') + 1)
}
