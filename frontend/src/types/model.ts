// The text models a script is written with, and their fallback channels.

/** A record of "/aigc/models/namelist". */
export interface ModelName {
  id: number
  name: string
}

/** A channel of a model ("/aigc/models/channellist"); `status` 1 means disabled. */
export interface ModelChannel {
  id: number
  name: string
  status: number
}
