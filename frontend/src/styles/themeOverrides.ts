// The UI library's theme, adjusted: the app's font in both themes, and in the dark one the hints,
// placeholders and empty states that the library draws at 38–52 % white, below WCAG AA's 4.5:1 on its own
// dialog and input backgrounds. 62 % white reads at 4.8:1 or better on all of them.
import type { GlobalThemeOverrides } from 'naive-ui'
import { appFontFamily } from './fonts'

const readableOnDark = 'rgba(255, 255, 255, 0.62)'

export const lightThemeOverrides: GlobalThemeOverrides = { common: { fontFamily: appFontFamily } }

export const darkThemeOverrides: GlobalThemeOverrides = {
  common: { fontFamily: appFontFamily, placeholderColor: readableOnDark, textColor3: readableOnDark },
  Empty: { textColor: readableOnDark },
}
