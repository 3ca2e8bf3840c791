// Input rules of the login, registration and password-reset forms.
export const phonePattern = /^1[3-9]\d{9}$/
export const minPasswordLength = 6

export function isPhoneNumber(value: unknown): boolean {
  return typeof value === 'string' && phonePattern.test(value)
}

/** Registration and reset need at least six characters; login takes whatever the account has. */
export function isLongEnoughPassword(value: unknown): boolean {
  return typeof value === 'string' && [...value].length >= minPasswordLength
}
