import { ref } from 'vue'
import { Core, win } from '@/bridge'
import { errorText, isOk } from '@/api/client'
import { getLatestVersion, type VersionRecord } from '@/api/frame'
import { site } from '@/config/site'
import { toastError } from '@/utils/feedback'
import { hasUpdateFiles } from '@/utils/updateFiles'
import { isNewerVersion } from '@/utils/version'

/** The cloud's latest version against the running one, and the update action of the title bar. */
export function useUpdateCheck() {
  const latest = ref<VersionRecord | null>(null)
  const drawerOpen = ref(false)

  async function check(runningVersion: string) {
    try {
      const r = await getLatestVersion()
      if (!isOk(r) || !r.data) return
      if (isNewerVersion(String(r.data.version ?? ''), runningVersion)) {
        latest.value = r.data
        drawerOpen.value = true
      }
    } catch (e) {
      console.error('查询版本信息失败: ' + errorText(e))
    }
  }

  async function runUpdate() {
    const files = latest.value?.update_files
    if (!hasUpdateFiles(files)) {
      win.openURL(site.homepage)
      return
    }
    try {
      const failure: unknown = await Core.RunUpdateProgram(files as string)
      if (typeof failure === 'string' && failure !== '') toastError(failure)
    } catch (e) {
      toastError(errorText(e))
    }
  }

  return { latest, drawerOpen, check, runUpdate }
}
