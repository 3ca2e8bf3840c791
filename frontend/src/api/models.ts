// Cloud calls of the text models a script is written with and their fallback channels.
import type { ModelChannel, ModelName } from '@/types/model'
import { postList } from './list'

export type { ModelChannel, ModelName }

export const listModels = () => postList<ModelName>('/aigc/models/namelist', { from: 'soft' })

/** The model's channels, in the order they are tried. */
export const listModelChannels = (modelId: number) => postList<ModelChannel>('/aigc/models/channellist', { model_id: modelId })
