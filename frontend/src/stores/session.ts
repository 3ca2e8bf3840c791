// Whether the page knows itself logged out, and requests to show the login dialog, for screens that are
// not the frame (the frame owns the dialog and answers the requests).
import { defineStore } from 'pinia'
import { ref } from 'vue'

export const useSessionStore = defineStore('session', () => {
  /** Set once the backend refused the login or had no account; a successful login reloads the page. */
  const loggedOut = ref(false)
  /** Bumped by every request to show the login dialog. */
  const loginRequests = ref(0)

  function loginRefused() {
    loggedOut.value = true
  }

  function askForLogin() {
    loginRequests.value += 1
  }

  return { loggedOut, loginRequests, loginRefused, askForLogin }
})
