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
// Usage: capture_floor png|pdf WxH LIST OUTDIR (WxH: the viewport; LIST: one URL a line;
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

QString render(QWebFrame *frame)
{
    const QSize size = frame->contentsSize();
    const int width = size.width();
    if (size.isEmpty())
        return QStringLiteral("0x0");
    const int band = qMax(1, bandBytes / (width * 4));
    QImage image(width, qMin(band, size.height()), QImage::Format_RGB32);
    for (int top = 0; top < size.height(); top += band) {
        const int rows = qMin(band, size.height() - top);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -top);
        frame->render(&painter, QRegion(0, top, width, rows));
    }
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
    if (arguments.size() != 5 || (arguments.at(1) != QLatin1String("png") && arguments.at(1) != QLatin1String("pdf"))) {
        std::fprintf(stderr, "usage: capture_floor png|pdf WxH LIST OUTDIR\n");
        return 2;
    }
    const bool pdf = arguments.at(1) == QLatin1String("pdf");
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
        const bool ok = load(&page, url);
        failed += !ok;
        const QString result = !ok   ? QString()
                               : pdf ? print(page.mainFrame(), QStringLiteral("%1/%2.pdf").arg(arguments.at(4)).arg(index++))
                                     : render(page.mainFrame());
        std::printf("%s %s %s\n", ok ? "ok" : "failed", line.trimmed().constData(), qPrintable(result));
        QWebSettings::clearMemoryCaches();
    }
    return failed ? 1 : 0;
}
