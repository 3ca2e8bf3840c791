// The chosen materials, kept across pages and searches until cleared.
import { computed, ref } from 'vue'
import type { Material } from '@/types/material'

export function useSelection() {
  const selected = ref<Material[]>([])
  const count = computed(() => selected.value.length)

  const isSelected = (id: number) => selected.value.some((m) => m.id === id)

  function toggle(m: Material) {
    if (isSelected(m.id)) remove(m.id)
    else selected.value.push(m)
  }

  function remove(id: number) {
    selected.value = selected.value.filter((m) => m.id !== id)
  }

  function clear() {
    selected.value = []
  }

  /** Selects the whole page, or deselects it when it is all selected already; true when it selected. */
  function togglePage(page: Material[]): boolean {
    if (page.every((m) => isSelected(m.id))) {
      const ids = new Set(page.map((m) => m.id))
      selected.value = selected.value.filter((m) => !ids.has(m.id))
      return false
    }
    selected.value.push(...page.filter((m) => !isSelected(m.id)))
    return true
  }

  /** A reload brings fresher records of the chosen materials it lists. */
  function refresh(listed: Material[]) {
    const byId = new Map(listed.map((m) => [m.id, m]))
    selected.value = selected.value.map((m) => byId.get(m.id) ?? m)
  }

  return { selected, count, isSelected, toggle, remove, clear, togglePage, refresh }
}

export type Selection = ReturnType<typeof useSelection>
