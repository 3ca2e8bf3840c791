// Paging rules of the task lists.

/** The last page for a total, never below 1. */
export function lastPage(total: number, size: number): number {
  if (!(total > 0) || !(size > 0)) return 1
  return Math.max(1, Math.ceil(total / size))
}

/** The page to load: at most the last page of the total known from the previous load, at least 1. */
export function clampPage(page: number, total: number, size: number): number {
  return Math.min(Math.max(1, Math.floor(page) || 1), lastPage(total, size))
}
