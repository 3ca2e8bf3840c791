// The records the task creation dialog edits: the task form sent to "/aigc/narrate/addtask", and the
// subtitle and voice settings that travel inside it as JSON texts. The option panels read and report
// these shapes; the dialog owns the values.

export interface SubtitleSettings {
  font: string
  fontname: string
  fontsize: number
  position: string
  positionY: number
  color: string
  stroke_color: string | null
  stroke_width: number
  bg_color: string | null
  blur: 0 | 1
  blurtop: number
  blurheight: number
  text: unknown[]
}

export interface VoiceSettings {
  clone_name: string
  name: string
  spk_audio: string
  emo_audio: string
  voicerate: number
  volume: number
  speed: string
  pitch: string
  emotion: string
}

export interface TaskForm {
  id?: number
  videoid?: number
  modelid: number
  channel: string | null
  target: number
  duration: number
  describe: string
  introduce: string
  reference: number[]
  plan: number
  aspect: number
  aspectname: string
  width: number
  height: number
  voicetype: number
  voiceid: number
  voicept: number | null
  volume: number
  bgm: string | null
  bgmvolume: number
  subtitle?: string
  voicedeploy?: string
}

/** What the cloned-voice panel hands to the dialog. */
export interface CloneChoice {
  clone_name: string
  name: string
  id?: number | string
  local_path?: string
}

/** A material handed to the dialog for a new task. */
export interface ClipVideo {
  id: number
  path: string
}

export function defaultSubtitleSettings(): SubtitleSettings {
  return {
    font: '阿里巴巴普惠体 3.0 55 Regular',
    fontname: '阿里巴巴普惠体',
    fontsize: 60,
    position: 'lower',
    positionY: 0,
    color: '#ffffff',
    stroke_color: '#000000',
    stroke_width: 2,
    bg_color: null,
    blur: 0,
    blurtop: 0,
    blurheight: 0,
    text: [],
  }
}

export function defaultVoiceSettings(): VoiceSettings {
  return {
    clone_name: '',
    name: '',
    spk_audio: '',
    emo_audio: '',
    voicerate: 1.1,
    volume: 100,
    speed: 'high',
    pitch: 'moderate',
    emotion: '',
  }
}

export function defaultTaskForm(): TaskForm {
  return {
    modelid: 1,
    channel: null,
    target: 1,
    duration: 60,
    describe: '',
    introduce: '',
    reference: [],
    plan: 2,
    aspect: 0,
    aspectname: '1:1',
    width: 0,
    height: 0,
    voicetype: 1,
    voiceid: 111,
    voicept: null,
    volume: 100,
    bgm: null,
    bgmvolume: 30,
  }
}
