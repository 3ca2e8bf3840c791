// A storyboard segment as the cloud stores it.

/** A record of "/aigc/narrate/segmentlist": times in seconds, `ost` 1 keeps the source sound. */
export interface CloudSegment {
  id: number
  taskid?: number
  start: number | null
  end: number | null
  narration: string | null
  ost: number | null
  speechdir: string | null
}
