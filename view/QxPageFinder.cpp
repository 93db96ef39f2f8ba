// SPDX-License-Identifier: MIT
#include "QxPageFinder.h"

#include <QtWebKitWidgets/QWebFrame>

void QxPageFinder::setPage(QWebPage *page)
{
    for (const QMetaObject::Connection &watch : qAsConst(m_watches))
        QObject::disconnect(watch);
    m_watches.clear();
    m_page = page;
    ++m_generation;
    if (page) {
        const auto stale = [this] { ++m_generation; };
        m_watches << QObject::connect(page, &QWebPage::loadStarted, page, stale);
    }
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

    // The same search of the same document (its text as it was when counted,
    // which costs far less to read than a count): one step from the current
    // match.
    const uint fingerprint = qHash(m_page->mainFrame()->toPlainText());
    if (same && m_countedGeneration == m_generation && fingerprint == m_countedText) {
        const int count = m_result.matches;
        int target = backwards ? m_result.current - 1 : m_result.current + 1;
        if (target < 1 || target > count)
            target = wrap ? (backwards ? count : 1) : 0;
        if (target > 0) {
            QWebPage::FindFlags flags = baseFlags() | QWebPage::FindWrapsAroundDocument;
            if (backwards)
                flags |= QWebPage::FindBackward;
            // Past the counted ones of a long document: from the top again.
            if (target == 1 && !backwards)
                select(1);
            else
                m_page->findText(m_text, flags);
            m_result = { count, target, true };
        } else {
            m_result.found = false;
        }
        return m_result;
    }

    const int count = countMatches();
    m_countedGeneration = m_generation;
    m_countedText = fingerprint;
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
