import { defineAsyncComponent, type Component } from 'vue'
import HelpOutlined from '@vicons/material/es/HelpOutlined'
import SettingsOutlined from '@vicons/material/es/SettingsOutlined'
import VideoLibraryOutlined from '@vicons/material/es/VideoLibraryOutlined'

// Each page is its own chunk, loaded when first shown, so the frame and its menu paint before any page's
// code has been read.
const NarratePage = defineAsyncComponent(() => import('@/views/narrate/index.vue'))
const SettingsPage = defineAsyncComponent(() => import('@/views/settings/index.vue'))
const HelpPage = defineAsyncComponent(() => import('@/views/help/index.vue'))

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
