// The channels last confirmed per text model, kept across restarts in the browser's local storage.
// Only the channel popover's confirm writes it; everything else just reads.
export const channelCacheKey = 'model_channel_selection'

type ChannelCache = Record<string, number[]>

function readAll(): ChannelCache {
  try {
    const parsed = JSON.parse(localStorage.getItem(channelCacheKey) ?? '{}')
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {}
  } catch {
    return {}
  }
}

/** The list confirmed for the model, or null when none was confirmed (or the entry is unreadable). */
export function cachedChannels(modelId: number): number[] | null {
  const entry = readAll()[String(modelId)]
  return Array.isArray(entry) ? entry.filter((id): id is number => typeof id === 'number') : null
}

export function cacheChannels(modelId: number, channels: number[]) {
  const all = readAll()
  all[String(modelId)] = [...channels]
  try {
    localStorage.setItem(channelCacheKey, JSON.stringify(all))
  } catch (e) {
    // A full or blocked storage only costs the remembered choice, not the choice itself.
    console.warn('保存通道选择失败:', e)
  }
}
