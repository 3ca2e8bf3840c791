// The FAQ and the articles of the help page, each loaded under its own spinner.
import { ref } from 'vue'
import { errorText, isOk } from '@/api/client'
import { NewsType, newsList, type ArticleItem, type FaqItem } from '@/api/help'
import { toastError } from './toast'

export const faqPageSize = 4
export const articlePageSize = 9

export function useHelpLists() {
  const faq = ref<FaqItem[]>([])
  const faqLoading = ref(false)
  const articles = ref<ArticleItem[]>([])
  const articleTotal = ref(0)
  const articlePage = ref(1)
  const articlesLoading = ref(false)

  async function loadFaq() {
    faqLoading.value = true
    try {
      const answer = await newsList(NewsType.faq, 1, faqPageSize)
      if (isOk(answer)) faq.value = (answer.list ?? []) as FaqItem[]
      else {
        toastError(answer.msg)
        faq.value = []
      }
    } catch (e) {
      toastError(`获取FAQ数据失败:${errorText(e)}`)
    } finally {
      faqLoading.value = false
    }
  }

  async function loadArticles(page = articlePage.value) {
    articlePage.value = page
    articlesLoading.value = true
    try {
      const answer = await newsList(NewsType.article, page, articlePageSize)
      if (isOk(answer)) {
        articles.value = (answer.list ?? []) as ArticleItem[]
        articleTotal.value = answer.total ?? 0
      } else {
        toastError(answer.msg)
        articles.value = []
        articleTotal.value = 0
      }
    } catch (e) {
      toastError(`获取数据失败:${errorText(e)}`)
    } finally {
      articlesLoading.value = false
    }
  }

  return { faq, faqLoading, articles, articleTotal, articlePage, articlesLoading, loadFaq, loadArticles }
}
