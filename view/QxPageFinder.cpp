// SPDX-License-Identifier: MIT
#include "QxPageFinder.h"

void QxPageFinder::setPage(QWebPage *page)
{
    m_page = page;
    // A renewed page shows a new document: nothing of it is found yet.
    m_result = Result();
    highlight();
}

QWebPage::FindFlags QxPageFinder::baseFlags() const
{
    QWebPage::FindFlags flags;
    if (m_caseSensitive)
        flags |= QWebPage::FindCaseSensitively;
    if (m_wholeWord)
        flags |= QWebPage::FindExactMatchOnly;
    return flags;
}

int QxPageFinder::countMatches()
{
    // An empty string clears the selection: each find then starts after the
    // match the one before selected, from the top.
    m_page->findText(QString());
    int count = 0;
    while (count < maxMatches && m_page->findText(m_text, baseFlags()))
        ++count;
    return count;
}

void QxPageFinder::select(int index)
{
    m_page->findText(QString());
    for (int i = 0; i < index; ++i)
        m_page->findText(m_text, baseFlags());
}

void QxPageFinder::highlight()
{
    if (!m_page)
        return;
    m_page->findText(QString(), QWebPage::HighlightAllOccurrences);
    if (m_highlightAll && !m_text.isEmpty())
        m_page->findText(m_text, baseFlags() | QWebPage::HighlightAllOccurrences);
}

QxPageFinder::Result QxPageFinder::find(const QString &text, bool caseSensitive, bool wholeWord, bool backwards,
                                        bool wrap)
{
    if (!m_page)
        return Result();
    const bool same = text == m_text && caseSensitive == m_caseSensitive && wholeWord == m_wholeWord
            && m_result.current > 0;
    m_text = text;
    m_caseSensitive = caseSensitive;
    m_wholeWord = wholeWord;
    const int count = countMatches();
    int target = 0;
    if (count > 0) {
        if (!same)
            target = backwards ? count : 1;
        else if (backwards)
            target = m_result.current > 1 ? m_result.current - 1 : (wrap ? count : 0);
        else
            target = m_result.current < count ? m_result.current + 1 : (wrap ? 1 : 0);
    }
    // Not found past an end without wrap: the current match stays.
    const int current = target > 0 ? target : (same ? qMin(m_result.current, count) : 0);
    select(current);
    m_result = { count, current, target > 0 };
    highlight();
    return m_result;
}

void QxPageFinder::setHighlightAll(bool highlight)
{
    m_highlightAll = highlight;
    this->highlight();
}

void QxPageFinder::clear()
{
    m_text.clear();
    m_result = Result();
    if (m_page)
        m_page->findText(QString());
    highlight();
}
