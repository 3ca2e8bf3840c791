// The listed page of materials, its query and the classes to filter by.
import { reactive, ref } from 'vue'
import { listClasses, listMaterials, type Material, type MaterialClass, type MaterialQuery } from '@/api/materials'
import { isOk } from '@/api/client'

export const pageSize = 10

export function useMaterialList() {
  const query = reactive<MaterialQuery>({ page: 1, size: pageSize, type: 1, keyword: '', classid: null })
  const list = ref<Material[]>([])
  const total = ref(0)
  const loading = ref(false)
  const classes = ref<MaterialClass[]>([])
  /** False until the first answer came: until then there is neither a list nor an empty one to show. */
  const loaded = ref(false)
  let latest = 0

  /** Only the first load shows the spinner; reloads after actions stay quiet. */
  async function load() {
    loading.value = !loaded.value
    // Loads overlap (the parse queue reloads while the user pages); only the newest may fill the grid.
    const mine = ++latest
    const r = await listMaterials({ ...query })
    if (mine === latest) {
      list.value = isOk(r) ? (r.list ?? []) : []
      total.value = isOk(r) ? r.total ?? 0 : 0
    }
    loaded.value = true
    loading.value = false
  }

  function search() {
    query.page = 1
    return load()
  }

  async function loadClasses() {
    const r = await listClasses()
    classes.value = isOk(r) ? (r.list ?? []) : []
  }

  const find = (id: number) => list.value.find((m) => m.id === id)

  /** A pushed material record: the listed one takes every field that differs. */
  function merge(changed: Partial<Material> & { id: number }) {
    const m = find(changed.id)
    if (!m) return
    for (const [key, value] of Object.entries(changed)) {
      if (m[key] !== value) m[key] = value
    }
  }

  return { query, list, total, loading, loaded, classes, load, search, loadClasses, find, merge }
}

export type MaterialList = ReturnType<typeof useMaterialList>
