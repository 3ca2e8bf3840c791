// What the materials tab does with its cards and its toolbar: choosing, deleting, clearing, and handing
// parsed materials to the creation dialog through the workspace.
import { ref } from 'vue'
import { clearAllMaterials, deleteMaterial, type Material } from '@/api/materials'
import { isOk } from '@/api/client'
import { confirm } from '@/utils/feedback'
import type { useWorkspaceStore } from '@/stores/workspace'
import type { MaterialRef } from '@/types/material'
import { deleteAll } from './batchDelete'
import { notify } from '@/utils/notify'
import { ParseStatus } from './rules'
import type { MaterialList } from './useMaterialList'

export const refOf = (m: Material): MaterialRef => ({ id: m.id, path: m.path })

export function useMaterialActions(
  materials: MaterialList,
  workspace: ReturnType<typeof useWorkspaceStore>,
  reload: () => Promise<void>,
) {
  /** A batch deletion or the clearing is under way. */
  const busy = ref(false)

  async function whileBusy(work: () => Promise<void>, failurePrefix: string) {
    busy.value = true
    try {
      await work()
    } catch (e) {
      notify.error(`${failurePrefix}: ${e}`)
    } finally {
      busy.value = false
    }
  }

  function selectPage() {
    const page = materials.list.value
    if (workspace.togglePage(page)) notify.success(`已选中 ${page.length} 个视频`)
    else notify.info('已取消全选')
  }

  function batchClip() {
    const parsed = workspace.selected.filter((m) => m.parsestatus === ParseStatus.parsed)
    if (parsed.length === 0) return notify.warning('选中的视频中没有已解析的（正有解析中的视频将被跳过）')
    workspace.openCreation(parsed.map(refOf))
  }

  function clip(m: Material) {
    if (m.parsestatus !== ParseStatus.parsed) return notify.warning('请先解析视频')
    workspace.openCreation([refOf(m)])
  }

  async function removeOne(m: Material) {
    const r = await deleteMaterial(m.id)
    if (!isOk(r)) return
    notify.success(r.msg)
    await reload()
  }

  async function batchDelete() {
    const chosen = [...workspace.selected]
    if (chosen.length === 0) return notify.warning('请先选择要删除的视频')
    const content = `确定要删除选中的 ${chosen.length} 个视频吗?（对原文件无影响）`
    if (!(await confirm({ title: '批量删除确认', content }))) return
    await whileBusy(async () => {
      const { succeeded, failed } = await deleteAll(chosen, (id) => deleteMaterial(id, { failure: 'silent' }))
      busy.value = false
      if (succeeded > 0) notify.success(`成功删除 ${succeeded} 个视频`)
      if (failed > 0) notify.error(`删除 ${failed} 个视频失败`)
      workspace.clear()
      await reload()
    }, '批量删除出错')
  }

  async function clearAll() {
    const content = '确定要清空所有素材、任务和分镜吗？此操作不可恢复！'
    if (!(await confirm({ title: '一键清空确认', content, positiveText: '确定清空' }))) return
    await whileBusy(async () => {
      const r = await clearAllMaterials()
      if (!isOk(r)) return
      notify.success('清空成功')
      workspace.clear()
      await reload()
    }, '清空出错')
  }

  return { busy, selectPage, batchClip, clip, removeOne, batchDelete, clearAll }
}
