// The text model and its ordered fallback channels: which channels apply when a model's list arrives,
// and how choices from the select, the popover and the owner (a loaded task, a preset) meet.
import { ref } from 'vue'
import { isOk } from '@/api/client'
import { listModelChannels, listModels, type ModelChannel, type ModelName } from '@/api/models'
import { toastWarning } from '@/utils/feedback'
import { cacheChannels, cachedChannels } from './channelCache'

export type { ModelChannel, ModelName }

export const isUsable = (c: ModelChannel) => c.status !== 1

export const usableIds = (list: ModelChannel[]) => list.filter(isUsable).map((c) => c.id)

/**
 * The channels that apply once a model's list is known: a list handed in by the owner, else the list
 * confirmed earlier for this model, else every usable channel. Channels that have since gone away or been
 * disabled are dropped (the cloud refuses a task naming them), and the rest keep the cloud's order, which
 * is the order they are tried in.
 */
export function decideChannels(list: ModelChannel[], handed: number[] | null, cached: number[] | null): number[] {
  const usable = usableIds(list)
  const chosen = handed ?? cached
  return chosen === null ? usable : usable.filter((id) => chosen.includes(id))
}

export const sameIds = (a: readonly number[], b: readonly number[]) =>
  a.length === b.length && a.every((id, i) => id === b[i])

export interface ModelChannelEvents {
  modelChanged(id: number | null): void
  channelsChanged(channels: number[]): void
}

export function useModelChannels(initialModel: number | null, initialChannels: number[], on: ModelChannelEvents) {
  const models = ref<ModelName[]>([])
  const modelId = ref<number | null>(initialModel)
  const channelList = ref<ModelChannel[]>([])
  const applied = ref<number[]>([...initialChannels])
  /** The owner's list for the load in flight; used by that load only. */
  let handed: number[] | null = null
  /** Answers of superseded loads are dropped, so a quick change of model cannot apply stale channels. */
  let loadSeq = 0
  let loading = false
  /** The model whose channels are loaded or on their way. */
  let channelsOf: number | null = null

  function setModel(id: number | null) {
    if (id === modelId.value) return
    modelId.value = id
    on.modelChanged(id)
  }

  function setApplied(list: number[]) {
    if (sameIds(list, applied.value)) return
    applied.value = [...list]
    on.channelsChanged(applied.value)
  }

  async function loadModels() {
    const r = await listModels()
    if (!isOk(r)) return
    models.value = r.list ?? []
    if (modelId.value !== null && channelsOf !== modelId.value) await loadChannels(modelId.value)
  }

  async function loadChannels(id: number) {
    const seq = ++loadSeq
    channelsOf = id
    loading = true
    let list: ModelChannel[] = []
    const r = await listModelChannels(id)
    if (seq !== loadSeq) return
    if (isOk(r)) list = r.list ?? []
    loading = false
    channelList.value = list
    const once = handed
    handed = null
    setApplied(list.length === 0 ? [] : decideChannels(list, once, cachedChannels(id)))
  }

  /** The user picked a model in the select. */
  function chooseModel(id: number | null) {
    handed = null
    setModel(id)
    if (id === null) {
      channelsOf = null
      loadSeq++
      channelList.value = []
      setApplied([])
      return
    }
    void loadChannels(id)
  }

  /**
   * The owner makes a model current and names its channels for this one load. An empty list names
   * nothing: a model with channels cannot be confirmed without one, so the cache or every usable
   * channel applies (a new task's form starts with no channels).
   */
  function setModelId(id: number | null, channels?: number[] | null) {
    if (id === null) return chooseModel(null)
    setModel(id)
    handed = channels && channels.length > 0 ? [...channels] : null
    void loadChannels(id)
  }

  /** The owner's model prop changed. */
  function takeModel(id: number | null) {
    if (id === modelId.value) return
    chooseModel(id)
  }

  /** The owner's channel prop changed; while a load is on its way the list is handed to it. */
  function takeChannels(list: number[]) {
    if (sameIds(list, applied.value)) return
    if (loading && list.length > 0) handed = [...list]
    setApplied(list)
  }

  /** The popover's confirm; false (with a warning) when the model has channels and none is chosen. */
  function confirm(working: number[]): boolean {
    if (channelList.value.length > 0 && working.length === 0) {
      toastWarning('请至少选择一个通道')
      return false
    }
    const ordered = channelList.value.map((c) => c.id).filter((id) => working.includes(id))
    setApplied(ordered)
    if (modelId.value !== null) cacheChannels(modelId.value, ordered)
    return true
  }

  return { models, modelId, channelList, applied, loadModels, chooseModel, setModelId, takeModel, takeChannels, confirm }
}
