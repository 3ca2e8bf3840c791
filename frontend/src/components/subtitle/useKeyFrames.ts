// Key frames of a material, shared by the position and blur pickers: listed by the backend, generated
// when there are none (or on request), and shown through the loopback server with a cache-busting
// number because a regeneration writes new pictures under the same names.
import { computed, ref } from 'vue'
import { Core } from '@/bridge'
import { errorText } from '@/api/client'
import { mediaUrl } from '@/utils/mediaUrl'
import { toastError, toastWarning } from '@/utils/feedback'

export const generationFailedText = '生成视频关键帧失败'

export function useKeyFrames() {
  const frames = ref<string[]>([])
  const shown = ref('')
  const cacheBust = ref(Date.now())
  const generating = ref(false)
  const listing = ref(false)
  /** Frames are on their way: listed or made. Until they come, "no frames" is not yet the answer. */
  const busy = computed(() => listing.value || generating.value)
  let materialId = 0
  let videoPath = ''
  // Answers that arrive after the picker was opened again belong to the earlier opening.
  let session = 0

  function clear() {
    session++
    frames.value = []
    shown.value = ''
    listing.value = false
  }

  async function list(current: number, afterGeneration: boolean): Promise<void> {
    cacheBust.value = Date.now()
    let paths: string[]
    listing.value = true
    try {
      paths = (await Core.GetKeyFrameList(materialId)) ?? []
    } catch (e) {
      if (current === session) toastError(errorText(e))
      return
    } finally {
      if (current === session) listing.value = false
    }
    if (current !== session) return
    if (paths.length === 0) {
      // A generation that reports success but leaves no picture must not start another one forever.
      if (afterGeneration) toastWarning(generationFailedText)
      else await generate(current)
      return
    }
    frames.value = paths
    shown.value = paths[0]
  }

  async function generate(current: number): Promise<void> {
    generating.value = true
    let made: boolean
    try {
      made = await Core.GenerateKeyFrame(materialId, videoPath)
    } catch (e) {
      if (current === session) toastError(errorText(e))
      return
    } finally {
      if (current === session) generating.value = false
    }
    if (current !== session) return
    if (!made) return toastWarning(generationFailedText)
    await list(current, true)
  }

  /** Shows the frames of a material, making them first when it has none. */
  function load(id: number, path: string): Promise<void> {
    clear()
    generating.value = false
    materialId = id
    videoPath = path
    return list(session, false)
  }

  /** Makes new frames even when some exist. */
  function refresh(): Promise<void> {
    session++
    return generate(session)
  }

  function show(path: string) {
    shown.value = path
  }

  const urlOf = (path: string) => mediaUrl(path, cacheBust.value)

  return { frames, shown, generating, busy, load, refresh, show, clear, urlOf }
}

export type KeyFrames = ReturnType<typeof useKeyFrames>
