// The help page's records: FAQ entries, tutorial articles and one article's detail.

/** A record of "/news/list" with the FAQ type. */
export interface FaqItem {
  id: number
  title: string
  /** An external link; blank when the answer is the content itself. */
  url: string
  content: string
}

/** A record of "/news/list" with the article type. */
export interface ArticleItem {
  id: number
  title: string
  image: string
  introduce: string
}

export interface ArticleDetail {
  title: string
  /** An MP4 address, empty when the article has no video. */
  videourl: string
  /** HTML written by the cloud's editors; sanitised before it is shown. */
  content: string
}
