import { createApp } from 'vue'
import './styles/font.css'
import App from './App.vue'

createApp(App).mount('#app')
