// Cloud calls of the subtitle browsers: the ready-made styles and the downloadable fonts.
import { post } from './client'

/** The styles in `list` (SubtitleStyle records). */
export const listSubtitleStyles = () => post<never>('/aigc/config/subtitle', { from: 'soft' })

/** The first page of fonts in `list` (FontRecord records). */
export const listFonts = () => post<never>('/aigc/config/fontlist', { page: 1, size: 20 })
