import { computed, ref } from 'vue'

export type ThemeName = 'dark' | 'light'

// One theme for the whole page, chosen at start from the settings; the settings page changes it only
// after a reload, so screens read it without watching the settings themselves.
const themeName = ref<ThemeName>('light')

export function themeOf(setting: unknown): ThemeName {
  return setting === 'dark' ? 'dark' : 'light'
}

export function useTheme() {
  return {
    themeName,
    isDark: computed(() => themeName.value === 'dark'),
    setTheme(name: ThemeName) {
      themeName.value = name
      // Teleported modals live outside the layout root; scroll bars there follow this attribute.
      document.documentElement.dataset.theme = name
      // The start screen of the next load is drawn in this theme (see index.html).
      try {
        localStorage.setItem('mireval-theme', name)
      } catch {
        // Storage may be off; the start screen is then light.
      }
    },
  }
}
