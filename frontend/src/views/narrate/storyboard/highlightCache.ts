// Which highlights of a task were already inserted into its storyboard, kept in local storage so the
// marks survive a restart. A new extraction starts the task's marks afresh.

export function highlightCacheKey(materialId: number, taskId: number): string {
  return `highlight_cache_${materialId}_${taskId}`
}

/** The key of one highlight range: the start text, "-" and the end text. */
export function rangeKey(start: string, end: string): string {
  return `${start}-${end}`
}

export function readInserted(materialId: number, taskId: number): Set<string> {
  try {
    const stored = JSON.parse(localStorage.getItem(highlightCacheKey(materialId, taskId)) ?? '[]')
    return new Set(Array.isArray(stored) ? stored.filter((k): k is string => typeof k === 'string') : [])
  } catch {
    // A damaged entry only loses the marks, never the storyboard.
    return new Set()
  }
}

export function markInserted(materialId: number, taskId: number, key: string) {
  const keys = readInserted(materialId, taskId).add(key)
  localStorage.setItem(highlightCacheKey(materialId, taskId), JSON.stringify([...keys]))
}

export function clearInserted(materialId: number, taskId: number) {
  localStorage.removeItem(highlightCacheKey(materialId, taskId))
}
