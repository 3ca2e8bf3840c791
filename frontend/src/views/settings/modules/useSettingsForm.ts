// Loading, checking and saving the settings record, and the folder and decoder chores of the page.
import { reactive, ref } from 'vue'
import { win, type Config } from '@/bridge'
import { errorText } from '@/api/client'
import { clearFolder, installHevcDecoder, loadConfig, saveConfig } from '@/api/settings'
import { feedback, toastError, toastSuccess } from '@/utils/feedback'
import { failureText, formFromConfig, recordToSave, sizeError } from './settingsRules'

const emptyConfig = (): Config => ({
  width: 1024, height: 768, theme: '', modelname: '', gpuup: false, cv: '', openproxy: false, concurrency: 1,
})

export const restartNoticeText = '并发数已修改，请重启软件以生效'

function showRestartNotice() {
  if (feedback.dialog) {
    feedback.dialog.warning({ title: '提示', content: restartNoticeText, positiveText: '确定' })
  } else {
    console.warn(restartNoticeText)
  }
}

export function useSettingsForm() {
  const form = reactive<Config>(emptyConfig())
  let loaded: Config = emptyConfig()
  const installing = ref(false)

  async function load() {
    try {
      const config = await loadConfig()
      loaded = formFromConfig(config)
      Object.assign(form, loaded)
    } catch (e) {
      toastError(`读取配置失败：${errorText(e)}`)
    }
  }

  async function save() {
    const refused = sizeError(form.width, form.height)
    if (refused) {
      toastError(refused)
      return
    }
    const { record, concurrencyChanged } = recordToSave({ ...form }, loaded)
    Object.assign(form, record)
    let failure: string
    try {
      failure = await saveConfig(record)
    } catch (e) {
      failure = errorText(e)
    }
    if (failure) {
      toastError(`保存配置失败：${failure}`)
      return
    }
    try {
      win.setSize(record.width, record.height)
    } catch (e) {
      console.error('设置窗口大小失败:', errorText(e))
    }
    if (concurrencyChanged) showRestartNotice()
    else toastSuccess('保存配置成功')
    loaded = { ...record }
  }

  async function clear(folder: 'temp' | 'output') {
    try {
      await clearFolder(folder)
      toastSuccess('清除成功')
    } catch (e) {
      console.error('清除失败:', errorText(e))
      toastError('清除失败')
    }
  }

  async function installDecoder() {
    installing.value = true
    try {
      const result = await installHevcDecoder()
      if (result) toastError(`安装高清解码器失败: ${failureText(result)}`)
      else toastSuccess('高清解码器安装成功！')
    } catch (e) {
      toastError(`安装高清解码器失败: ${failureText(e)}`)
    } finally {
      installing.value = false
    }
  }

  return { form, installing, load, save, clear, installDecoder }
}
