// SPDX-License-Identifier: MIT
#ifndef QXPDFPRINTER_H
#define QXPDFPRINTER_H

#include "QxPdfOptions.h"
#include "QxPdfUpdate.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QTemporaryFile;
class QThread;
class QWebFrame;

// Prints a frame's document to a PDF file, with no dialog: paper, margins,
// backgrounds, a header and a footer on every page, links kept as links (a
// link within the document leads to its place in the PDF) and an outline
// from the document's headings. QtWebKit lays the document out
// for print and paints it page by page in one call on the GUI thread (a
// 90,000 px page takes a fifth of a second), into a temporary file that Qt's
// PDF writer fills as it goes, one page in memory at a time; the outline,
// the header and the footer are then added and the file written on a
// thread of its own; the target is replaced once all of it is written, and
// finished() comes.
class QxPdfPrinter : public QObject
{
    Q_OBJECT

public:
    explicit QxPdfPrinter(QObject *parent = nullptr);
    // Waits for a PDF still being written.
    ~QxPdfPrinter() override;

    // Starts printing; false, with the reason in errorString() and a line
    // in the log, when it cannot start (a print already running, no frame,
    // a target that is no file, a missing directory). finished() follows
    // every print that started.
    bool print(QWebFrame *frame, const QString &path, const QxPdfOptions &options);
    bool isBusy() const { return m_busy; }
    // Stops a print that is running before its PDF is put in place: the
    // target stays as it was, and finished() says the print failed.
    void cancel();
    // Of the last PDF written.
    int pageCount() const { return m_pageCount; }
    // Why the last print failed or did not start.
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // The number of pages printed so far. It comes from inside QtWebKit's
    // print, once a page, and once more when the print is done: a slot
    // connected to it must leave the page and its frames alone.
    void progress(int pages);
    void finished(bool ok, const QString &path);

private:
    struct Finish;
    // The headings (for the outline) and the anchors of the document's links
    // to itself, where they are printed.
    void collectPlaces(QWebFrame *frame, bool printing, const QRectF &paintRect, qreal pageHeight, bool headings);
    bool refuse(const QString &why);
    void done();

    bool m_busy = false;
    int m_pageCount = 0;
    QString m_error;
    QString m_path;
    QList<QxPdfUpdate::Heading> m_headings;
    QHash<QString, QxPdfUpdate::Place> m_anchors;
    std::unique_ptr<QTemporaryFile> m_printed;
    std::unique_ptr<Finish> m_finish;
    QThread *m_thread = nullptr;
};

#endif // QXPDFPRINTER_H
