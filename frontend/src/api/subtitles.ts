// Cloud calls of the subtitle browsers: the ready-made styles and the downloadable fonts.
import type { FontRecord, SubtitleStyle } from '@/types/subtitle'
import { postList } from './list'

export const listSubtitleStyles = () => postList<SubtitleStyle>('/aigc/config/subtitle', { from: 'soft' })

/** The first page of fonts. */
export const listFonts = () => postList<FontRecord>('/aigc/config/fontlist', { page: 1, size: 20 })
