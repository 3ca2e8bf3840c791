// The UI library's theme, adjusted: the app's font in both themes, and whatever the library draws below
// WCAG AA's 4.5:1 on its own backgrounds.
// - Dark: hints, placeholders and empty states at 38–52 % white; 62 % white reads at 4.8:1 or better on
//   every dark dialog and input background.
// - Light: placeholders (about 1.8:1) and hints (4.2:1) in light greys, and white text on the green of
//   primary buttons (3.4:1) and the amber of warning buttons (2.2:1); the same green and amber as text on
//   white or on their pale tags read no better. The grey and the deeper green and amber below read at
//   4.7:1 or better on white and on the title bar's #f7f7fa, and under white text.
import type { GlobalThemeOverrides } from 'naive-ui'
import { appFontFamily } from './fonts'

const readableOnDark = 'rgba(255, 255, 255, 0.62)'
const readableOnLight = 'rgb(107, 111, 117)'

/** A colour role of the light theme (primary, success, …) in its base, hovered, pressed and secondary shades. */
const role = (name: string, base: string, hover: string, pressed: string) => ({
  [`${name}Color`]: base,
  [`${name}ColorHover`]: hover,
  [`${name}ColorPressed`]: pressed,
  [`${name}ColorSuppl`]: hover,
})
const green = ['#0c7a43', '#107f45', '#096637'] as const
const amber = ['#9a5c00', '#a86400', '#804c00'] as const

export const lightThemeOverrides: GlobalThemeOverrides = {
  common: {
    fontFamily: appFontFamily,
    placeholderColor: readableOnLight,
    textColor3: readableOnLight,
    ...role('primary', ...green),
    ...role('success', ...green),
    ...role('warning', ...amber),
  },
  Empty: { textColor: readableOnLight },
}

export const darkThemeOverrides: GlobalThemeOverrides = {
  common: { fontFamily: appFontFamily, placeholderColor: readableOnDark, textColor3: readableOnDark },
  Empty: { textColor: readableOnDark },
}
