// What the user is told when a chosen font could not be installed; the choice itself stays.

export interface FontFailureNotice {
  kind: 'error' | 'info'
  text: string
  /** Milliseconds the message stays unless the user closes it. */
  duration: number
}

export function fontFailureNotice(errorText: string): FontFailureNotice {
  if (errorText.includes('权限不足') || errorText.includes('管理员权限')) {
    return { kind: 'error', text: '字体安装需要管理员权限，请以管理员身份运行程序或手动安装字体', duration: 6000 }
  }
  if (errorText.includes('手动安装向导')) {
    return { kind: 'info', text: '系统级安装失败，已打开手动安装向导，请按照系统提示完成安装', duration: 5000 }
  }
  return { kind: 'error', text: `字体安装失败: ${errorText}`, duration: 5000 }
}
