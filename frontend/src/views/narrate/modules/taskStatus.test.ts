import { describe, expect, it } from 'vitest'
import { applyTaskEvent, cardActions, cardBody, progressPercent, statusFilterOptions } from './taskStatus'
import type { NarrateTaskRecord } from '@/api/narrate'

describe('progressPercent', () => {
  it.each([
    ['INIT', 0],
    ['GENING', 10],
    ['GENOK', 20],
    ['VOICEOK', 30],
    ['CLIP', 40],
    ['EDITING', 60],
    ['COMPOUND', 80],
    ['SUCCESS', 100],
    ['EXPORT_DRAFT', 0],
    ['', 0],
  ])('should map %s to %i', (status, percent) => {
    expect(progressPercent(status)).toBe(percent)
  })

  it('should offer the filter labels in their order', () => {
    expect(statusFilterOptions.map((o) => `${o.value}:${o.label}`)).toEqual([
      'INIT:新任务',
      'GENING:生成中',
      'EDITING:剪辑中',
      'COMPOUND:合成中',
      'SUCCESS:剪辑成功',
      'FAIL:剪辑失败',
    ])
  })
})

describe('cardBody', () => {
  const cases: [Pick<NarrateTaskRecord, 'status' | 'path' | 'target'>, string][] = [
    [{ status: 'SUCCESS', path: '/o/a.mp4', target: 1 }, 'video'],
    [{ status: 'SUCCESS', path: '', target: 1 }, 'message'],
    [{ status: 'FAIL', path: '', target: 1 }, 'message'],
    [{ status: 'GENOK', path: '', target: 2 }, 'storyboard'],
    [{ status: 'GENOK', path: '', target: 1 }, 'progress'],
    [{ status: 'COMPOUND', path: '', target: 2 }, 'progress'],
  ]
  it.each(cases)('should show %j as %s', (task, body) => {
    expect(cardBody(task)).toBe(body)
  })
})

describe('cardActions', () => {
  it.each([
    // status, stop, edit, editTask, editStoryboard, reset, files
    ['INIT', true, true, true, false, false, false],
    ['GENING', true, false, false, false, false, false],
    ['GENOK', false, true, true, true, false, false],
    ['CLIP', true, true, true, true, false, false],
    ['SUCCESS', false, true, true, true, true, true],
    ['FAIL', false, true, true, true, true, false],
  ])('should give %s its buttons', (status, stop, edit, editTask, editStoryboard, reset, files) => {
    expect(cardActions(status)).toEqual({ stop, edit, editTask, editStoryboard, reset, files })
  })
})

describe('applyTaskEvent', () => {
  const task = (): NarrateTaskRecord => ({
    id: 1, videoid: 3, status: 'CLIP', message: '开始剪辑', path: '', target: 1, plan: 1,
  })

  it('should take every field that differs and report the change', () => {
    const t = task()
    expect(applyTaskEvent(t, { id: 1, status: 'SUCCESS', path: '/o/a.mp4', message: '剪辑视频成功' })).toBe(true)
    expect(t).toMatchObject({ status: 'SUCCESS', path: '/o/a.mp4', message: '剪辑视频成功', videoid: 3 })
  })

  it('should report an echo of the same values as no change', () => {
    expect(applyTaskEvent(task(), { id: 1, status: 'CLIP' })).toBe(false)
  })
})
