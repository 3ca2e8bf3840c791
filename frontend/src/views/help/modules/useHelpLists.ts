// The FAQ and the articles of the help page, each loaded under its own spinner.
import { ref } from 'vue'
import { isOk } from '@/api/client'
import { NewsType, newsList, type ArticleItem, type FaqItem } from '@/api/help'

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
    const answer = await newsList(NewsType.faq, 1, faqPageSize)
    faq.value = isOk(answer) ? (answer.list ?? []) : []
    faqLoading.value = false
  }

  async function loadArticles(page = articlePage.value) {
    articlePage.value = page
    articlesLoading.value = true
    const answer = await newsList(NewsType.article, page, articlePageSize)
    articles.value = isOk(answer) ? (answer.list ?? []) : []
    articleTotal.value = isOk(answer) ? answer.total ?? 0 : 0
    articlesLoading.value = false
  }

  return { faq, faqLoading, articles, articleTotal, articlePage, articlesLoading, loadFaq, loadArticles }
}
