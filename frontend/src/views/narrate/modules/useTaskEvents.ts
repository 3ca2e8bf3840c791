// Moves listed cards with the cloud's "changeNarrateTask" echoes of every stage. Subscribed while the
// owning list is mounted; the list decides which events concern it.
import { onBeforeUnmount, onMounted, type Ref } from 'vue'
import { events } from '@/bridge'
import type { NarrateTaskRecord } from '@/api/narrate'
import { applyTaskEvent } from './taskStatus'

export const taskChangedEvent = 'changeNarrateTask'

/** An event's payload as it arrives: the record itself, or its JSON text. */
export function taskEventPayload(raw: unknown): Partial<NarrateTaskRecord> | null {
  let value = raw
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value)
    } catch {
      return null
    }
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null
  const id = Number((value as { id?: unknown }).id)
  return Number.isFinite(id) ? { ...(value as object), id } : null
}

export function useTaskEvents(
  tasks: Ref<NarrateTaskRecord[]>,
  concerns: (event: Partial<NarrateTaskRecord>) => boolean = () => true,
) {
  const onChange = (raw: unknown) => {
    const event = taskEventPayload(raw)
    if (!event || !concerns(event)) return
    const task = tasks.value.find((t) => t.id === event.id)
    if (task) applyTaskEvent(task, event)
  }
  onMounted(() => events.on(taskChangedEvent, onChange))
  onBeforeUnmount(() => events.off(taskChangedEvent, onChange))
  return { onChange }
}
