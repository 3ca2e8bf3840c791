// Deleting the chosen materials one after another, counting what the cloud accepted.
import type { Material } from '@/api/materials'
import type { Resp } from '@/bridge'
import { isOk } from '@/api/client'

export async function deleteAll(chosen: Material[], remove: (id: number) => Promise<Resp>) {
  let succeeded = 0
  let failed = 0
  for (const m of chosen) {
    try {
      if (isOk(await remove(m.id))) succeeded += 1
      else failed += 1
    } catch (e) {
      console.error('删除素材失败:', m.id, e)
      failed += 1
    }
  }
  return { succeeded, failed }
}
