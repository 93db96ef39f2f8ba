// SPDX-License-Identifier: MIT
// The floor of the capture tool's work on this engine, for
// bench/capture_peer.py: a bare QWebPage loads each page of a list, one after
// the other in this one process as one worker of a batch does, lays it out
// and either renders it into an image band by band, painting every pixel
// and encoding none (png), or prints it with QWebFrame::print into a
// QPrinter writing a PDF, Qt's PDF writer included (pdf). Each page gets a
// page of its own and WebKit's memory cache is emptied between pages, as the
// tool does.
//
// A picture is of the page laid out at its whole size, as the tool's are:
// QWebFrame::render paints only what lies in the viewport, and below it
// leaves the image as it was. keep renders as png does and also writes each
// picture to OUTDIR as N.png (N: the page's line, from 0), untimed, for a
// check that the floor paints what the tool does.
//
// Usage: capture_floor png|keep|pdf WxH LIST OUTDIR (WxH: the viewport; LIST: one URL a line;
// PDFs go to OUTDIR and are deleted at once). Prints one line a page:
// "ok|failed URL WIDTHxHEIGHT|PAGES".

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtPrintSupport/QPrinter>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstring>

namespace {

// About as many rows as a band of the tool's for a page 1280 px wide.
const int bandBytes = 16 * 1024 * 1024;

bool load(QWebPage *page, const QUrl &url)
{
    QEventLoop loop;
    bool ok = false;
    QObject::connect(page, &QWebPage::loadFinished, &loop, [&](bool done) {
        ok = done;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    page->mainFrame()->load(url);
    loop.exec();
    return ok;
}

// Renders the page band by band; with keepPath, also writes the picture there.
QString render(QWebFrame *frame, const QString &keepPath)
{
    const QSize size = frame->contentsSize();
    const int width = size.width();
    if (size.isEmpty())
        return QStringLiteral("0x0");
    frame->page()->setViewportSize(size);
    const int band = qMax(1, bandBytes / (width * 4));
    QImage image(width, qMin(band, size.height()), QImage::Format_RGB32);
    QImage kept;
    if (!keepPath.isEmpty())
        kept = QImage(size, QImage::Format_RGB32);
    for (int top = 0; top < size.height(); top += band) {
        const int rows = qMin(band, size.height() - top);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -top);
        frame->render(&painter, QRegion(0, top, width, rows));
        painter.end();
        for (int row = 0; row < rows && !kept.isNull(); ++row)
            std::memcpy(kept.scanLine(top + row), image.constScanLine(row), size_t(width) * 4);
    }
    if (!kept.isNull() && !kept.save(keepPath, "PNG"))
        return QString();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString print(QWebFrame *frame, const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    frame->print(&printer);
    const qint64 bytes = QFile(path).size();
    QFile::remove(path);
    return QString::number(bytes);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const QString mode = arguments.value(1);
    if (arguments.size() != 5 || (mode != QLatin1String("png") && mode != QLatin1String("keep") && mode != QLatin1String("pdf"))) {
        std::fprintf(stderr, "usage: capture_floor png|keep|pdf WxH LIST OUTDIR\n");
        return 2;
    }
    const bool pdf = mode == QLatin1String("pdf");
    const bool keep = mode == QLatin1String("keep");
    const QStringList sides = arguments.at(2).split(QLatin1Char('x'));
    const QSize viewport(sides.value(0).toInt(), sides.value(1).toInt());
    QFile list(arguments.at(3));
    if (viewport.isEmpty() || !list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "capture_floor: bad viewport or list\n");
        return 2;
    }
    int failed = 0;
    int index = 0;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QUrl url(QString::fromUtf8(line.trimmed()));
        QWebPage page;
        page.setViewportSize(viewport);
        page.mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
        page.mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
        const QString stem = QStringLiteral("%1/%2").arg(arguments.at(4)).arg(index++);
        bool ok = load(&page, url);
        const QString result = !ok   ? QString()
                               : pdf ? print(page.mainFrame(), stem + QLatin1String(".pdf"))
                                     : render(page.mainFrame(), keep ? stem + QLatin1String(".png") : QString());
        ok = ok && !result.isEmpty();
        failed += !ok;
        std::printf("%s %s %s\n", ok ? "ok" : "failed", line.trimmed().constData(), qPrintable(result));
        QWebSettings::clearMemoryCaches();
    }
    return failed ? 1 : 0;
}
