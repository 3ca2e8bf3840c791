import { ref } from 'vue'
import { errorText, isOk } from '@/api/client'
import { getClippingCount, startAllClipping } from '@/api/frame'

/** Offers to start the clips that an earlier run left unfinished; the cloud then sends them back to us. */
export function usePendingClipping() {
  const visible = ref(false)
  const content = ref('')

  async function check() {
    try {
      const r = await getClippingCount()
      const count = Number(r.data?.count ?? 0)
      if (!isOk(r) || !(count > 0)) return
      content.value = `您有 ${count} 个任务未剪辑完成，是否立即开始？`
      visible.value = true
    } catch (e) {
      console.error('检测待剪辑任务失败:', errorText(e))
    }
  }

  async function confirm() {
    visible.value = false
    try {
      const r = await startAllClipping()
      if (isOk(r)) console.log(`已启动${r.data?.started ?? 0}个剪辑任务`)
    } catch (e) {
      console.error('启动剪辑任务失败:', errorText(e))
    }
  }

  function cancel() {
    visible.value = false
  }

  return { visible, content, check, confirm, cancel }
}
