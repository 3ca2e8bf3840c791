// The actions of a task card, shared by the clip list and the finished-video list. Cloud calls go
// through the pass-through (never rejecting, refusals shown there); bound calls reject with the backend's text.
import { ref } from 'vue'
import { Core } from '@/bridge'
import { errorText, isOk } from '@/api/client'
import { deleteTask, reclipTask, stopTask, type NarrateTaskRecord, type ReclipType } from '@/api/narrate'
import { toastError, toastSuccess } from '@/utils/feedback'

/** True while a finished video is being copied to the desktop; the page shows a busy card meanwhile. */
export const copyingToDesktop = ref(false)

export async function stopNarrateTask(task: NarrateTaskRecord) {
  const answer = await stopTask(task.id)
  if (isOk(answer)) toastSuccess(answer.msg)
}

/** Asks the cloud to run the task again from a stage. Resolves true when the dialog may close. */
export async function resetNarrateTask(task: NarrateTaskRecord | null, type: ReclipType): Promise<boolean> {
  if (!task) {
    toastError('请选择要重新剪辑的任务')
    return false
  }
  // The old video goes at once: the file will be rewritten under the same name.
  task.path = ''
  const answer = await reclipTask(task.id, type)
  if (!isOk(answer)) return false
  toastSuccess(answer.msg)
  return true
}

export interface DeleteOptions {
  /** Removes the card from its list once the cloud has deleted the task. */
  removeCard: (task: NarrateTaskRecord) => void
  /** Whether a finished file that cannot be deleted is worth telling the user about. */
  reportFileFailure: boolean
}

export async function deleteNarrateTask(task: NarrateTaskRecord, options: DeleteOptions) {
  const answer = await deleteTask(task.id)
  if (!isOk(answer)) return
  options.removeCard(task)
  if (task.path) {
    try {
      await Core.DeleteFile(task.path)
    } catch (e) {
      if (options.reportFileFailure) {
        toastError(`删除任务成功但删除文件失败:${errorText(e)}`)
        return
      }
      console.error('删除文件失败:', errorText(e))
    }
  }
  toastSuccess(answer.msg)
}

export async function copyVideoToDesktop(task: NarrateTaskRecord) {
  copyingToDesktop.value = true
  try {
    await Core.CopyFileToDesktop(task.path)
    toastSuccess('复制成功')
  } catch (e) {
    toastError(`复制错误:${errorText(e)}`)
  } finally {
    copyingToDesktop.value = false
  }
}

export async function openVideoFolder(task: NarrateTaskRecord) {
  if (!task.path) {
    toastError('文件不存在')
    return
  }
  try {
    await Core.OpenFilePath(task.path)
  } catch (e) {
    toastError(`打开文件失败:${errorText(e)}`)
  }
}
