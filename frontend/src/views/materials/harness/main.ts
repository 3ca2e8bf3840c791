// End-to-end tests only: the materials tab alone inside the UI library's providers, for as long as the
// narration page does not hold it. Never imported by the product; the e2e spec builds it on its own.
import { createApp } from 'vue'
import HarnessApp from './HarnessApp.vue'

createApp(HarnessApp).mount('#app')
