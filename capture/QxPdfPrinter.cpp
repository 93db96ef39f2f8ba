// SPDX-License-Identifier: MIT
#include "QxPdfPrinter.h"

#include <QxLogging.h>
#include <QxSaveFile.h>

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtPrintSupport/QPrinter>
#include <QtWebKit/QWebElement>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <atomic>
#include <cmath>
#include <functional>

namespace {

// Points per millimetre.
const qreal mmToPoints = 72 / 25.4;
// The longest bookmark title kept.
const int maxTitle = 256;

// A printer that says when QtWebKit moves on from a page: the one moment
// during the print when the document is laid out for it.
class PagePrinter : public QPrinter
{
public:
    PagePrinter()
        : QPrinter(QPrinter::HighResolution)
    {
    }

    bool newPage() override
    {
        ++m_done;
        if (pageDone)
            pageDone(m_done);
        return QPrinter::newPage();
    }

    int done() const { return m_done; }

    std::function<void(int pages)> pageDone;

private:
    int m_done = 0;
};

QString expanded(const QString &text, int page, int pages, const QString &title, const QString &url, const QString &date)
{
    static const QRegularExpression placeholder(QStringLiteral("\\[(page|pages|title|url|date)\\]"));
    QString result;
    int from = 0;
    auto matches = placeholder.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += text.midRef(from, match.capturedStart() - from);
        const QStringRef name = match.capturedRef(1);
        if (name == QLatin1String("page"))
            result += QString::number(page);
        else if (name == QLatin1String("pages"))
            result += QString::number(pages);
        else if (name == QLatin1String("title"))
            result += title;
        else if (name == QLatin1String("url"))
            result += url;
        else
            result += date;
        from = match.capturedEnd();
    }
    return result + text.midRef(from);
}

} // namespace

// What the thread that writes the file does, and what it found.
struct QxPdfPrinter::Finish {
    QString printed;
    QString target;
    QxPdfOptions options;
    QList<QxPdfUpdate::Heading> headings;
    QHash<QString, QxPdfUpdate::Place> anchors;
    QUrl document;
    QString title;
    QString url;
    QString date;
    std::atomic<bool> cancelled { false };
    // Written whole, to be put in place (or not) once the thread is done.
    std::unique_ptr<QxSaveFile> out;
    bool ok = false;
    int pages = 0;
    QString error;

    void run()
    {
        QFile in(printed);
        QxPdfUpdate update;
        if (!in.open(QIODevice::ReadOnly) || !update.read(&in)) {
            error = QStringLiteral("cannot read what QtWebKit printed: %1").arg(in.isOpen() ? update.errorString() : in.errorString());
            return;
        }
        pages = update.pageCount();
        if (!update.linkWithin(&in, document, anchors)) {
            error = QStringLiteral("cannot read what QtWebKit printed: %1").arg(update.errorString());
            return;
        }
        if (options.outline)
            update.setOutline(headings);
        if (options.hasHeader() || options.hasFooter()) {
            const QMarginsF margins = options.margins * mmToPoints;
            for (int page = 0; page < pages; ++page) {
                const auto line = [&](const QString &left, const QString &center, const QString &right) {
                    return QxPdfUpdate::Line { expanded(left, page + 1, pages, title, url, date),
                                               expanded(center, page + 1, pages, title, url, date),
                                               expanded(right, page + 1, pages, title, url, date) };
                };
                update.setLines(page, line(options.headerLeft, options.headerCenter, options.headerRight),
                                line(options.footerLeft, options.footerCenter, options.footerRight), margins, options.fontSize);
            }
        }
        out.reset(new QxSaveFile(target));
        if (!out->open()) {
            error = QStringLiteral("cannot write %1: %2").arg(target, out->errorString());
            return;
        }
        in.seek(0);
        QByteArray chunk;
        while (!in.atEnd() && !cancelled) {
            chunk = in.read(1 << 20);
            if (chunk.isEmpty() || !out->write(chunk)) {
                error = QStringLiteral("cannot write %1: %2").arg(target, chunk.isEmpty() ? in.errorString() : out->errorString());
                return;
            }
        }
        if (!out->write(update.bytes())) {
            error = QStringLiteral("cannot write %1: %2").arg(target, out->errorString());
            return;
        }
        ok = true;
    }
};

QxPdfPrinter::QxPdfPrinter(QObject *parent)
    : QObject(parent)
{
}

QxPdfPrinter::~QxPdfPrinter()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool QxPdfPrinter::refuse(const QString &why)
{
    m_error = why;
    qCWarning(lcCapture, "QxPdfPrinter::print: refused: %s", qUtf8Printable(why));
    return false;
}

bool QxPdfPrinter::print(QWebFrame *frame, const QString &path, const QxPdfOptions &options)
{
    if (m_busy)
        return refuse(QStringLiteral("a print is running"));
    if (!frame)
        return refuse(QStringLiteral("no frame"));
    if (path.isEmpty() || QFileInfo(path).isDir() || !QxSaveFile::isWritableTarget(path))
        return refuse(QStringLiteral("%1 is not a file").arg(QxLogging::quoted(path)));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return refuse(QStringLiteral("no directory for %1").arg(QxLogging::quoted(path)));
    const QPageLayout layout(options.pageSize, options.orientation, options.margins, QPageLayout::Millimeter);
    if (!options.marginsFit())
        return refuse(QStringLiteral("the margins leave no room on the page"));

    m_printed.reset(new QTemporaryFile(QDir(QDir::tempPath()).filePath(QStringLiteral("qxwebkit-print-XXXXXX.pdf"))));
    if (!m_printed->open())
        return refuse(QStringLiteral("no temporary file: %1").arg(m_printed->errorString()));
    m_printed->close();
    m_busy = true;
    m_error.clear();
    m_path = path;
    m_headings.clear();
    m_anchors.clear();

    PagePrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The page's CSS pixels as the printer's: QtWebKit paints the print at
    // the scale and rounding of a print of wkhtmltopdf, and so gives its text.
    printer.setResolution(96);
    printer.setOutputFileName(m_printed->fileName());
    printer.setPageLayout(layout);
    printer.setCreator(QStringLiteral("QxWebkit"));
    printer.setDocName(frame->title());
    const QRectF paintRect = layout.paintRect(QPageLayout::Point);
    printer.pageDone = [&](int pages) {
        if (pages == 1) {
            // As QtWebKit cuts the document into pages: the page's printable
            // width in CSS pixels stands for the document's width.
            const QRect device = printer.pageLayout().paintRectPixels(printer.resolution());
            const float width = int(device.width() / (printer.logicalDpiX() / 96.0));
            const float height = int(device.height() / (printer.logicalDpiY() / 96.0));
            collectPlaces(frame, true, paintRect, std::floor(frame->contentsSize().width() * (height / width)), options.outline);
        }
        Q_EMIT progress(pages);
    };
    QWebSettings *settings = frame->page()->settings();
    const bool backgrounds = settings->testAttribute(QWebSettings::PrintElementBackgrounds);
    settings->setAttribute(QWebSettings::PrintElementBackgrounds, options.background);
    frame->print(&printer);
    settings->setAttribute(QWebSettings::PrintElementBackgrounds, backgrounds);
    // A one-page document never leaves its page: its headings and anchors
    // are found on the screen's layout, scaled to the page.
    if (printer.done() == 0)
        collectPlaces(frame, false, paintRect, 0, options.outline);
    Q_EMIT progress(printer.done() + 1);

    m_finish.reset(new Finish);
    m_finish->printed = m_printed->fileName();
    m_finish->target = path;
    m_finish->options = options;
    m_finish->headings = m_headings;
    m_finish->anchors = m_anchors;
    m_finish->title = frame->title();
    m_finish->url = frame->url().toString(QUrl::RemoveUserInfo);
    m_finish->document = frame->url();
    m_finish->date = QDate::currentDate().toString(Qt::ISODate);
    if (printer.printerState() == QPrinter::Error || QFileInfo(m_printed->fileName()).size() == 0) {
        m_finish->error = QStringLiteral("QtWebKit printed nothing");
        QMetaObject::invokeMethod(this, &QxPdfPrinter::done, Qt::QueuedConnection);
        return true;
    }
    m_thread = QThread::create([finish = m_finish.get()] { finish->run(); });
    connect(m_thread, &QThread::finished, this, &QxPdfPrinter::done);
    m_thread->start();
    return true;
}

void QxPdfPrinter::collectPlaces(QWebFrame *frame, bool printing, const QRectF &paintRect, qreal pageHeight,
                                 bool headings)
{
    const qreal width = frame->contentsSize().width();
    if (width <= 0)
        return;
    const qreal pointsPerPixel = paintRect.width() / width;
    const auto placeOf = [&](const QRect &box) {
        const int page = printing && pageHeight > 0 ? int(box.top() / pageHeight) : 0;
        return QxPdfUpdate::Place { page, paintRect.top() + (box.top() - page * pageHeight) * pointsPerPixel };
    };
    if (headings) {
        const QWebElementCollection found = frame->findAllElements(QStringLiteral("h1, h2, h3, h4, h5, h6"));
        for (const QWebElement &heading : found) {
            const QRect box = heading.geometry();
            const QString title = heading.toPlainText().simplified().left(maxTitle);
            if (box.isEmpty() || title.isEmpty())
                continue;
            const QxPdfUpdate::Place place = placeOf(box);
            m_headings.append({ heading.tagName().midRef(1).toInt(), title, place.page, place.top });
        }
    }
    // The anchors that the document's links to itself lead to.
    const QUrl document = frame->url().adjusted(QUrl::RemoveFragment);
    QSet<QString> names;
    const QWebElementCollection links = frame->findAllElements(QStringLiteral("a[href*='#']"));
    for (const QWebElement &link : links) {
        const QUrl target = frame->baseUrl().resolved(QUrl(link.attribute(QStringLiteral("href"))));
        if (target.hasFragment() && target.adjusted(QUrl::RemoveFragment) == document)
            names.insert(target.fragment(QUrl::FullyDecoded));
    }
    if (names.isEmpty())
        return;
    const QWebElementCollection anchors = frame->findAllElements(QStringLiteral("[id], a[name]"));
    for (const QWebElement &anchor : anchors) {
        for (const QString &attribute : { QStringLiteral("id"), QStringLiteral("name") }) {
            const QString name = anchor.attribute(attribute);
            if (!name.isEmpty() && names.contains(name) && !m_anchors.contains(name))
                m_anchors.insert(name, placeOf(anchor.geometry()));
        }
    }
}

void QxPdfPrinter::cancel()
{
    if (m_finish)
        m_finish->cancelled = true;
}

void QxPdfPrinter::done()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_printed.reset();
    // The target is replaced here, on this thread, so that a cancel that came
    // before this point always holds.
    if (m_finish->ok && m_finish->cancelled) {
        m_finish->ok = false;
        m_finish->error = QStringLiteral("cancelled");
    }
    if (m_finish->out && !m_finish->ok)
        m_finish->out->cancel();
    if (m_finish->ok && !m_finish->out->commit()) {
        m_finish->ok = false;
        m_finish->error = QStringLiteral("cannot write %1: %2").arg(m_path, m_finish->out->errorString());
    }
    const bool ok = m_finish->ok;
    m_pageCount = ok ? m_finish->pages : 0;
    m_error = m_finish->error;
    m_finish.reset();
    m_busy = false;
    if (!ok)
        qCWarning(lcCapture, "QxPdfPrinter::print: failed: %s", qUtf8Printable(m_error));
    Q_EMIT finished(ok, m_path);
}
