import { describe, expect, it } from 'vitest'
import { fontFailureNotice } from './fontFailure'

describe('fontFailureNotice', () => {
  it.each([
    { error: '安装字体需要管理员权限: 权限不足，无法将字体复制到系统目录', kind: 'error', text: '字体安装需要管理员权限，请以管理员身份运行程序或手动安装字体', duration: 6000 },
    { error: 'copy: 权限不足', kind: 'error', text: '字体安装需要管理员权限，请以管理员身份运行程序或手动安装字体', duration: 6000 },
    { error: '系统级安装字体失败，已打开手动安装向导: x', kind: 'info', text: '系统级安装失败，已打开手动安装向导，请按照系统提示完成安装', duration: 5000 },
    { error: '下载字体文件失败: 下载失败，状态码：404', kind: 'error', text: '字体安装失败: 下载字体文件失败: 下载失败，状态码：404', duration: 5000 },
  ])('should tell "$error" as $kind', ({ error, ...notice }) => {
    expect(fontFailureNotice(error)).toEqual(notice)
  })
})
