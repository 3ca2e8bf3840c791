// Whether the page knows itself logged out, and whether the login dialog is shown: any screen may ask for
// it, the frame draws it.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export const useSessionStore = defineStore('session', () => {
  /** Set once the backend refused the login or had no account; a successful login reloads the page. */
  const loggedOut = ref(false)
  const loginShown = ref(false)

  function loginRefused() {
    loggedOut.value = true
  }

  function askForLogin() {
    loginShown.value = true
  }

  return { loggedOut, loginShown, loginRefused, askForLogin }
})
