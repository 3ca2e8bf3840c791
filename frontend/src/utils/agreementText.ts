// Agreement texts come either as HTML from the cloud's editor or as plain text typed line by line.
const htmlStartTag = /<[a-z][^>]*>/i

export function looksLikeHtml(content: string): boolean {
  return htmlStartTag.test(content)
}

/** One paragraph per non-empty line of a plain-text agreement. */
export function paragraphsOf(content: string): string[] {
  return content
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
}
