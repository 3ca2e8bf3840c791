// Addresses the title bar links to. Changing the maker's site or the support contact is an edit here only.
export const site = {
  /** Opened by "官方网站" when no updater package is offered. */
  homepage: 'https://www.mireval.com/',
  /** The support contact's QR code shown by "联系客服"; shipped with the page so it shows offline. */
  supportQrCode: '/support-qr.png',
}
