// The subtitle records the cloud lists for the style and font browsers.

/** A subtitle style record of "/aigc/config/subtitle". */
export interface SubtitleStyle {
  id?: number
  color?: string
  stroke_color?: string | null
  stroke_width?: number
  bg_color?: string | null
}

/** A font record of "/aigc/config/fontlist". */
export interface FontRecord {
  id?: number
  name: string
  font: string
  filename: string
  downurl: string
  image: string
}
