// Progress records the backend emits while it works on a material.

/**
 * An import's step: status 1 a step in progress, 2 finished, 3 failed; `msg` the step or failure text;
 * `percent` (0–100) how far the current step has come, present while compressing and uploading.
 */
export interface ParseVideoProgress {
  id: number
  status: number
  msg: string
  percent?: number
}

/** A merge's step: status 0 started, 2 a step (method chosen, fallback), 3 finished, -1 failed. */
export interface MergeVideoProgress {
  status: number
  msg: string
}

/** How far the subtitle-band detection of the video at `path` has come, 0–100. */
export interface SubtitleBandProgress {
  path: string
  percent: number
}
