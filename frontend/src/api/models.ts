// Cloud calls of the text models a script is written with and their fallback channels.
import { post } from './client'

export interface ModelName {
  id: number
  name: string
}

/** A channel of a model; `status` 1 means disabled. */
export interface ModelChannel {
  id: number
  name: string
  status: number
}

/** The models in `list`. */
export const listModels = () => post<never>('/aigc/models/namelist', { from: 'soft' })

/** The model's channels in `list`, in the order they are tried. */
export const listModelChannels = (modelId: number) => post<never>('/aigc/models/channellist', { model_id: modelId })
