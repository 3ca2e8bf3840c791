// Joining several chosen videos into one before import, with the backend's "mergeVideo" progress shown in
// an alert.
import { reactive } from 'vue'
import { Core } from '@/bridge'
import { errorText } from '@/api/client'
import type { Notify } from '@/utils/notify'

export const MergeStatus = { preparing: 0, done: 3, failed: -1 } as const

export type AlertType = 'info' | 'success' | 'error'

const hideAfterDoneMs = 3000

export function alertTypeOf(status: number): AlertType {
  if (status === MergeStatus.done) return 'success'
  if (status === MergeStatus.failed) return 'error'
  return 'info'
}

export function useMerge(notify: Notify, mergeVideos: (paths: string[]) => Promise<string> = Core.MergeVideos) {
  const state = reactive({ merging: false, show: false, status: 0 as number, msg: '' })
  let hideTimer: ReturnType<typeof setTimeout> | undefined

  function showAlert(status: number, msg: string) {
    Object.assign(state, { show: true, status, msg })
  }

  function reset() {
    clearTimeout(hideTimer)
    Object.assign(state, { merging: false, show: false, status: 0, msg: '' })
  }

  /** The merged file's path, or null when the merge failed or was cancelled. */
  async function merge(paths: string[]): Promise<string | null> {
    clearTimeout(hideTimer)
    state.merging = true
    showAlert(MergeStatus.preparing, '正在准备合并视频...')
    try {
      const merged = await mergeVideos(paths)
      showAlert(MergeStatus.done, '视频合并成功！')
      notify.success('视频合并成功')
      return merged
    } catch (e) {
      const text = errorText(e)
      if (!text.includes('cancelled')) {
        showAlert(MergeStatus.failed, `视频合并失败: ${text}`)
        notify.error(`视频合并失败: ${text}`)
      }
      return null
    } finally {
      state.merging = false
    }
  }

  /** A "mergeVideo" progress event; only a merge under way shows it. */
  function onEvent(e: { status: number; msg: string } | undefined) {
    if (!state.merging || !e) return
    showAlert(e.status, e.msg)
    if (e.status === MergeStatus.done) {
      state.merging = false
      hideTimer = setTimeout(() => (state.show = false), hideAfterDoneMs)
    } else if (e.status === MergeStatus.failed) {
      state.merging = false
    }
  }

  return { state, merge, onEvent, reset }
}

export type Merge = ReturnType<typeof useMerge>
