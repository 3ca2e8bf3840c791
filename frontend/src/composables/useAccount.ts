import { reactive } from 'vue'
import { Core, win } from '@/bridge'
import { isOk } from '@/api/client'
import { logout as logoutRequest } from '@/api/user'
import { mergeAccountChange, type Account } from '@/utils/account'
import { toastError, toastInfo, toastSuccess } from '@/utils/feedback'

/** The account the title bar shows: loaded at start, merged from pushes, emptied on logout. */
export function useAccount(openLogin: () => void) {
  const account = reactive<Account>({})

  function replace(next: Account) {
    for (const key of Object.keys(account)) delete account[key]
    Object.assign(account, next)
  }

  async function load() {
    try {
      const r = await Core.GetUserInfo()
      if (r.status === 2 && r.data) {
        replace(r.data)
        return
      }
    } catch (e) {
      console.error('读取账号信息失败:', e)
    }
    toastInfo('请先登录')
    openLogin()
  }

  function applyChange(change: unknown) {
    mergeAccountChange(account, change)
  }

  async function logout() {
    try {
      const r = await logoutRequest()
      if (isOk(r)) {
        replace({})
        toastSuccess('退出登录成功')
        win.reload()
      }
    } catch (e) {
      console.error('退出登录出错:', e)
      toastError('退出登录出错，请重试')
    }
  }

  return { account, load, applyChange, logout }
}
