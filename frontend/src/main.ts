import { createApp } from 'vue'
import { createPinia } from 'pinia'
import './styles/font.css'
import './styles/global.css'
import App from './App.vue'
import { $CONFIG } from './config'
import { preloadPages } from './layouts/menu'

const app = createApp(App)
app.use(createPinia())
app.config.globalProperties.$CONFIG = $CONFIG
app.mount('#app')
preloadPages()
