// Adding chosen video files to the library, one cloud record per file, in the order chosen.
import { addMaterial, type Material, type NewMaterial } from '@/api/materials'
import { isOk } from '@/api/client'
import { isDuplicateAnswer, ParseStatus } from './rules'
import type { Notify } from '@/utils/notify'

export interface ImportForm {
  remarks: string
  classid: number | null
}

/**
 * Returns the materials that were added. A file the cloud already holds stops a single-file import and is
 * skipped among several; any other refusal stops the import, keeping what was added before it.
 */
export async function importMaterials(
  paths: string[],
  form: ImportForm,
  notify: Notify,
  add: (m: NewMaterial) => ReturnType<typeof addMaterial> = addMaterial,
): Promise<Material[]> {
  const added: Material[] = []
  let duplicates = 0
  try {
    for (const path of paths) {
      const r = await add({ remarks: form.remarks, path, classid: form.classid })
      if (isOk(r) && r.data) {
        added.push(newMaterial(r.data.id, path, form.remarks || r.data.remarks))
      } else if (isDuplicateAnswer(r.msg)) {
        if (paths.length === 1) {
          notify.warning('该视频已存在')
          return added
        }
        duplicates += 1
      } else {
        notify.error(`添加失败：${r.msg}`)
        return added
      }
    }
  } catch (e) {
    notify.error(`提交错误:${e}`)
    return added
  }
  if (paths.length > 1 && added.length > 0 && duplicates > 0) notify.info('部分视频已存在，已跳过')
  return added
}

function newMaterial(id: number, path: string, remarks: string): Material {
  return { id, path, remarks, parsestatus: ParseStatus.unparsed, parsedata: '', status: 0 }
}
