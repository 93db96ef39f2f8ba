// SPDX-License-Identifier: MIT
#ifndef QXPAGEFINDER_H
#define QXPAGEFINDER_H

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWebKitWidgets/QWebPage>

// Finds text in a page the way a browser's find bar does: the matches are
// counted, one of them is current (selected and scrolled to), and all of
// them may be highlighted. The count is taken again for new text or options
// and whenever the document changed since (a load, other text); a step
// within the same search is one find from the current match.
class QxPageFinder
{
public:
    struct Result {
        int matches = 0;
        // 1-based; 0 when nothing is current.
        int current = 0;
        // The last step reached a match.
        bool found = false;
    };

    // The most matches counted: a search for a letter in a long document
    // stops counting there, and steps through the first ones only.
    static const int maxMatches = 1000;

    void setPage(QWebPage *page);

    // Steps to the next match of text (the previous one with backwards), or
    // to the first (last) one when text or the options changed. Without
    // wrap, a step past the last (first) match finds nothing and leaves the
    // current one as it was.
    Result find(const QString &text, bool caseSensitive, bool wholeWord, bool backwards, bool wrap);
    void setHighlightAll(bool highlight);
    bool highlightAll() const { return m_highlightAll; }
    // Clears the current match, the highlights and the search.
    void clear();
    Result result() const { return m_result; }
    QString text() const { return m_text; }

private:
    QWebPage::FindFlags baseFlags() const;
    int countMatches();
    // Selects the index-th match (1-based) from the top.
    void select(int index);
    void highlight();

    QPointer<QWebPage> m_page;
    QList<QMetaObject::Connection> m_watches;
    // Bumped whenever the document may have changed: the count is stale.
    unsigned m_generation = 0;
    unsigned m_countedGeneration = 0;
    uint m_countedText = 0;
    QString m_text;
    bool m_caseSensitive = false;
    bool m_wholeWord = false;
    bool m_highlightAll = false;
    Result m_result;
};

#endif // QXPAGEFINDER_H
