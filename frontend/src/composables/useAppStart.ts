import { nextTick } from 'vue'
import { AppConfig, Core, win } from '@/bridge'
import { errorText } from '@/api/client'
import { themeOf, useTheme } from './useTheme'

/**
 * Start of the page: window size and theme from the settings, the login check (an expired login makes the
 * backend emit "loginEmit"), then the question about unfinished clips.
 */
export async function startApp(checkPendingClips: () => Promise<void>) {
  const { setTheme } = useTheme()
  try {
    const config = await AppConfig.GetConfig()
    win.setSize(Number(config.width) || 0, Number(config.height) || 0)
    setTheme(themeOf(config.theme))
  } catch (e) {
    console.error('读取设置失败:', errorText(e))
    setTheme('light')
  }
  try {
    await Core.CheckLogin()
  } catch (e) {
    console.error('检查登录失败:', errorText(e))
  }
  await nextTick()
  await checkPendingClips()
}
