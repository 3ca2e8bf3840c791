// Cloud calls of the help page: FAQ and tutorial articles, and one article's detail.
import { post } from './client'

export const NewsType = { faq: 1, article: 2 } as const
export type NewsTypeValue = (typeof NewsType)[keyof typeof NewsType]

export interface FaqItem {
  id: number
  title: string
  /** An external link; blank when the answer is the content itself. */
  url: string
  content: string
}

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

export const newsList = (type: NewsTypeValue, page: number, size: number) => post<never>('/news/list', { type, page, size })

export const newsDetail = (id: number) => post<ArticleDetail>('/news/detail', { id })
