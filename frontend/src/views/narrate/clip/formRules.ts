// Small rules of the creation form that the dialog and the presets share.
import { aspectlist } from '@/config'

export interface DescribeHint {
  label: string
  text: string
  /** Shown only for this plan; every plan when absent. */
  plan?: number
}

export const describeHints: DescribeHint[] = [
  { label: '控制风格', text: '使用幽默风趣解说风格' },
  { label: '指定片段', text: '第一段使用……片段' },
  { label: '强调主角', text: '主角是小花，你称他为花花' },
  { label: '英文解说', text: '使用英文输出解说内容' },
  { label: '第一人称', text: '使用小花第一人称自述风格解说' },
  { label: '原声数量', text: '输出原声片段占比30%', plan: 1 },
  {
    label: '开头高光',
    text: '输出的第一个片段从整体剧情中随机摘取“爽点内容，虐点内容，暧昧内容”类型的剧情的高光片段，只能一句，不受其他约束',
    plan: 2,
  },
]

export function hintsForPlan(plan: number): DescribeHint[] {
  return describeHints.filter((h) => h.plan === undefined || h.plan === plan)
}

/** The subtitle's vertical offset a position choice starts with; a custom one is then picked by hand. */
export function positionYFor(position: string): number {
  if (position === 'customize') return 65
  if (position === 'lower') return 10
  return 0
}

/** A target duration never starts longer than a short source; unknown or zero lengths keep one minute. */
export function initialDuration(materialSeconds: unknown): number {
  const seconds = Number(materialSeconds)
  if (!Number.isFinite(seconds) || seconds <= 0) return 60
  return seconds < 60 ? Math.max(1, Math.floor(seconds)) : 60
}

/** "原片：1分5秒" for a 65-second source. */
/** Several videos are bounded by the shortest of them, and the hint says so. */
export function durationHint(seconds: number, videoCount = 1): string {
  const whole = Math.floor(seconds)
  return `${videoCount > 1 ? '最短原片' : '原片'}：${Math.floor(whole / 60)}分${whole % 60}秒`
}

/** The name a video goes by in the dialog: its note, else its file name. */
export function videoName(path: string, remarks?: unknown): string {
  if (typeof remarks === 'string' && remarks) return remarks
  return path.split(/[\\/]/).pop() ?? path
}

export function aspectIdForSize(width: unknown, height: unknown): number | undefined {
  const w = Number(width)
  const h = Number(height)
  if (!(w > 0 && h > 0)) return undefined
  return aspectlist.find((a) => a.width === w && a.height === h)?.id
}
