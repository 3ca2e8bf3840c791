// Fixed option lists shared by the task creation dialog: ids are what the cloud stores in a task.
export interface Option<K = number> {
  id: K
  name: string
}

export interface AspectOption extends Option {
  width: number
  height: number
}

export const targetlist: Option[] = [
  { id: 1, name: '直接剪辑成品' },
  { id: 2, name: '手动调整分镜' },
]

export const planlist: Option[] = [
  { id: 1, name: '解说原声' },
  { id: 2, name: '仅解说' },
  { id: 3, name: '字幕解说' },
]

export const positionlist: Option<string>[] = [
  { id: 'top', name: '顶部' },
  { id: 'center', name: '中间' },
  { id: 'left', name: '左中' },
  { id: 'right', name: '右中' },
  { id: 'lower', name: '中下' },
  { id: 'bottom', name: '底部' },
  { id: 'customize', name: '自定义' },
  { id: 'nosubtitle', name: '无需字幕' },
]

export const aspectlist: AspectOption[] = [
  { id: 1, name: '1:1', width: 1024, height: 1024 },
  { id: 2, name: '16:9', width: 1344, height: 768 },
  { id: 3, name: '9:16', width: 768, height: 1344 },
  { id: 4, name: '4:3', width: 1152, height: 896 },
  { id: 5, name: '3:4', width: 896, height: 1152 },
  { id: 6, name: '3:2', width: 1216, height: 832 },
  { id: 7, name: '2:3', width: 832, height: 1216 },
]

/** The global option record; also reachable in templates as `$CONFIG`. */
export const $CONFIG = Object.freeze({ targetlist, planlist, positionlist, aspectlist })
export type AppOptions = typeof $CONFIG

declare module 'vue' {
  interface ComponentCustomProperties {
    $CONFIG: AppOptions
  }
}
