import { defineAsyncComponent, type Component } from 'vue'
import HelpOutlined from '@vicons/material/es/HelpOutlined'
import SettingsOutlined from '@vicons/material/es/SettingsOutlined'
import VideoLibraryOutlined from '@vicons/material/es/VideoLibraryOutlined'

type PageModule = { default: Component }

/**
 * A page's chunk, read at most once: every caller shares the one read under way, and once it is read the
 * module is handed out from here. The browser answers a repeated import() only in a later task, after
 * whatever else is queued (the first page's own drawing, at start), so a menu click that asked again
 * would wait on all of that. A read that failed is tried afresh by the next caller.
 */
export function pageLoader(load: () => Promise<PageModule>): () => Promise<PageModule> {
  let loaded: PageModule | undefined
  let reading: Promise<PageModule> | undefined
  return () => {
    if (loaded) return Promise.resolve(loaded)
    reading ??= load().then(
      (module) => (loaded = module),
      (error) => {
        reading = undefined
        throw error
      },
    )
    return reading
  }
}

// Each page is its own chunk, so the frame and its menu paint before any page's code has been read.
const loadNarrate = pageLoader(() => import('@/views/narrate/index.vue'))
const loadSettings = pageLoader(() => import('@/views/settings/index.vue'))
const loadHelp = pageLoader(() => import('@/views/help/index.vue'))
const NarratePage = defineAsyncComponent(loadNarrate)
const SettingsPage = defineAsyncComponent(loadSettings)
const HelpPage = defineAsyncComponent(loadHelp)

// The other pages' code is read from the start, beside the first page's, so that choosing one from the
// menu does not wait on the network. A chunk that cannot be read now is tried again, and its failure
// shown, when its page is chosen.
export function preloadPages() {
  for (const load of [loadSettings, loadHelp]) load().catch(() => undefined)
}

export interface MenuEntry {
  label: string
  key: string
  icon: Component
  page: Component
}

// The pages in menu order; the first is shown at start.
export const menuEntries: MenuEntry[] = [
  { label: '影视解说', key: 'narrate', icon: VideoLibraryOutlined, page: NarratePage },
  { label: '设置中心', key: 'settings', icon: SettingsOutlined, page: SettingsPage },
  { label: '帮助中心', key: 'help', icon: HelpOutlined, page: HelpPage },
]

export const menuKeys = menuEntries.map((e) => e.key)
