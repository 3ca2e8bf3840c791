// The statuses of a narration task, as lib/contract/task_status.hpp names them (a backend test holds the
// two together). INIT, GENING and GENOK are set by the cloud while it writes the script; the rest by the
// local engine.
export type TaskStatus =
  | 'INIT'
  | 'GENING'
  | 'GENOK'
  | 'CLIP'
  | 'VOICEOK'
  | 'EDITING'
  | 'COMPOUND'
  | 'EXPORT_DRAFT'
  | 'SUCCESS'
  | 'FAIL'
