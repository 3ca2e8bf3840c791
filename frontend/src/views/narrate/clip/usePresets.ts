// The preset list kept by the backend: loaded on every open of the dialog, written whole on each change.
import { ref } from 'vue'
import { AppConfig } from '@/bridge'
import { errorText } from '@/api/client'
import { toastError, toastSuccess, toastWarning } from '@/utils/feedback'
import { createPreset, parsePresets, serializePresets, type ClipPreset, type PresetState } from './presets'

export function usePresets() {
  const presets = ref<ClipPreset[]>([])
  const selectedId = ref<number | null>(null)

  async function reload() {
    selectedId.value = null
    try {
      presets.value = parsePresets(await AppConfig.GetClipConfigs())
    } catch (e) {
      console.error('加载已保存配置失败:', errorText(e))
      presets.value = []
    }
  }

  // The backend answers an empty text on success and the failure's text otherwise.
  async function write(list: ClipPreset[]) {
    const failure = await AppConfig.SaveClipConfigs(serializePresets(list))
    if (failure) throw new Error(failure)
    presets.value = list
  }

  /** Saves the state under `name` as a new preset in front; true when saved. */
  async function save(name: string, state: PresetState): Promise<boolean> {
    const trimmed = name.trim()
    if (!trimmed) {
      toastWarning('请输入配置名称')
      return false
    }
    try {
      const preset = createPreset(trimmed, state, presets.value)
      await write([preset, ...presets.value])
      selectedId.value = preset.id
      toastSuccess('配置保存成功')
      return true
    } catch (e) {
      toastError(`保存配置失败: ${errorText(e)}`)
      return false
    }
  }

  async function remove(id: number) {
    try {
      await write(presets.value.filter((p) => p.id !== id))
      if (selectedId.value === id) selectedId.value = null
      toastSuccess('配置已删除')
    } catch (e) {
      toastError(`删除配置失败: ${errorText(e)}`)
    }
  }

  const selected = () => presets.value.find((p) => p.id === selectedId.value) ?? null

  return { presets, selectedId, selected, reload, save, remove }
}
