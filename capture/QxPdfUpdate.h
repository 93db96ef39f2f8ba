// SPDX-License-Identifier: MIT
#ifndef QXPDFUPDATE_H
#define QXPDFUPDATE_H

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMarginsF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVector>

class QIODevice;

// What Qt's PDF writer has no API for, added to a PDF that it wrote: an
// outline (bookmarks) and lines of text above and below every page's
// contents. They come as an incremental update, new and replaced objects
// with a cross-reference section of their own appended after the file's
// end, as PDF provides for amending a file; the bytes Qt wrote stay as they
// are. Only the structure Qt writes is read (one cross-reference table, one
// flat page tree, a page's contents and resources as references).
class QxPdfUpdate
{
public:
    // A bookmark: its level (1 for h1), its title and where it points, a
    // page (from 0) and points below the page's top edge.
    struct Heading {
        int level;
        QString title;
        int page;
        qreal top;
    };
    // A line of text at the left, the centre and the right of the page.
    struct Line {
        QString left;
        QString center;
        QString right;
        bool isEmpty() const { return left.isEmpty() && center.isEmpty() && right.isEmpty(); }
    };

    // A place in the PDF: a page (from 0) and points below its top edge.
    struct Place {
        int page;
        qreal top;
    };

    // Reads the structure of the PDF in pdf (open, seekable); false, with
    // the reason in errorString(), when it is not what Qt writes.
    bool read(QIODevice *pdf);
    QString errorString() const { return m_error; }
    int pageCount() const { return m_pages.size(); }

    void setOutline(const QList<Heading> &headings) { m_headings = headings; }
    // Makes the links to document#NAME lead to the place of NAME in the
    // PDF, for every NAME that anchors holds; Qt writes them as links to
    // the address, which a reader hands to a browser. False when pdf cannot
    // be read.
    bool linkWithin(QIODevice *pdf, const QUrl &document, const QHash<QString, Place> &anchors);
    // Puts header in the top margin of page and footer in its bottom one,
    // in Helvetica of fontSize points; margins in points. Text past
    // WinAnsiEncoding (Latin-1, typographic quotes and dashes, the euro)
    // shows as '?': the standard fonts hold no more.
    void setLines(int page, const Line &header, const Line &footer, const QMarginsF &margins, qreal fontSize);

    // The update to append to the file that was read.
    QByteArray bytes() const;

private:
    struct Page {
        int object;
        QByteArray dictionary;
        int resources;
        QRectF mediaBox;
        QByteArray text; // content stream of the page's lines, empty for none
    };
    class Writer;

    bool readObject(QIODevice *pdf, int number, QByteArray *body);
    QByteArray destination(const Place &place) const;
    bool fail(const QString &why);
    int writeOutline(Writer *writer) const;

    QVector<qint64> m_offsets;
    qint64 m_length = 0;
    qint64 m_startXref = 0;
    int m_size = 0;
    int m_root = 0;
    QByteArray m_info;
    QByteArray m_catalog;
    QVector<Page> m_pages;
    QList<Heading> m_headings;
    // Resources dictionaries by object, several pages may share one.
    QHash<int, QByteArray> m_resources;
    // Objects replaced as they are, by number.
    QMap<int, QByteArray> m_replaced;
    QString m_error;
};

#endif // QXPDFUPDATE_H
