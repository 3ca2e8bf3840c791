// The version record's `update_files` is a JSON list of files the updater downloads. An empty text or an
// empty list means there is nothing to update with: the maker's site is opened instead.
export function hasUpdateFiles(updateFiles: unknown): boolean {
  if (typeof updateFiles !== 'string' || updateFiles.trim() === '') return false
  try {
    const parsed: unknown = JSON.parse(updateFiles)
    return !(Array.isArray(parsed) && parsed.length === 0)
  } catch {
    return true
  }
}
