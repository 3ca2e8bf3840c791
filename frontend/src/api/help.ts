// Cloud calls of the help page: FAQ and tutorial articles, and one article's detail.
import type { ArticleDetail, ArticleItem, FaqItem } from '@/types/help'
import { post } from './client'
import { postList } from './list'

export type { ArticleDetail, ArticleItem, FaqItem }

export const NewsType = { faq: 1, article: 2 } as const
export type NewsTypeValue = (typeof NewsType)[keyof typeof NewsType]

/** The records each news type lists. */
interface NewsRecords {
  [NewsType.faq]: FaqItem
  [NewsType.article]: ArticleItem
}

export const newsList = <K extends NewsTypeValue>(type: K, page: number, size: number) =>
  postList<NewsRecords[K]>('/news/list', { type, page, size })

export const newsDetail = (id: number) => post<ArticleDetail>('/news/detail', { id })
