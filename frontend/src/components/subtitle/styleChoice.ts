// The part of a cloud subtitle style that a choice copies into the subtitle settings; a style without
// an outline or background says so with null, one without an outline width with 0.
import type { SubtitleSettings } from '@/types/taskForm'
import type { SubtitleStyle } from '@/types/subtitle'

export type StyleFields = Pick<SubtitleSettings, 'color' | 'stroke_color' | 'stroke_width' | 'bg_color'>

export function styleFields(style: SubtitleStyle): StyleFields {
  return {
    color: style.color || '#ffffff',
    stroke_color: style.stroke_color ?? null,
    stroke_width: style.stroke_width ?? 0,
    bg_color: style.bg_color ?? null,
  }
}
