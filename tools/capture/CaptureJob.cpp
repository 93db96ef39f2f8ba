// SPDX-License-Identifier: MIT
#include "CaptureJob.h"

#include "CapturePngWriter.h"
#include "GuiThreadSampler.h"

#include <QxHostPluginFactory.h>
#include <QxHostView.h>
#include "ImageSink.h"
#include <QxPageCapture.h>
#include <QxSaveFile.h>

#include <QtCore/QBuffer>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// JPEG stores each side in 16 bits.
const int jpegMaxSide = 65535;

void say(const QString &text)
{
    std::fprintf(stderr, "qxwebkit-capture: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Relative paths name files under the working directory, as on any command line.
QString locationOf(const QString &text)
{
    const QUrl url = QUrl::fromUserInput(text, QDir::currentPath(), QUrl::AssumeLocalFile);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : text;
}

// Why a file could not be written at path, empty when it can be.
QString targetProblem(const QString &what, const QString &path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("cannot write %1 %2: it is a directory").arg(what, path);
    if (!QxSaveFile::isWritableTarget(path))
        return QStringLiteral("cannot write %1 %2: it is not a regular file").arg(what, path);
    const QFileInfo dir(file.absolutePath());
    if (!dir.isDir())
        return QStringLiteral("cannot write %1 %2: no directory %3").arg(what, path, dir.filePath());
    if (!dir.isWritable() || (file.exists() && !file.isWritable()))
        return QStringLiteral("cannot write %1 %2: permission denied").arg(what, path);
    return QString();
}

// Passes the bands on until the deadline, then stops the capture: the event
// loop that would time the run out does not turn while a picture is written.
class DeadlineSink : public QxBandSink
{
public:
    DeadlineSink(QxBandSink *sink, const QDeadlineTimer &deadline)
        : m_sink(sink)
        , m_deadline(deadline)
    {
    }

    bool begin(const QSize &size) override { return !expired() && m_sink->begin(size); }
    bool writeBand(const QImage &band) override { return !expired() && m_sink->writeBand(band); }
    bool finish() override { return !expired() && m_sink->finish(); }
    bool timedOut() const { return m_timedOut; }

private:
    bool expired()
    {
        m_timedOut = m_deadline.hasExpired();
        return m_timedOut;
    }

    QxBandSink *m_sink;
    QDeadlineTimer m_deadline;
    bool m_timedOut = false;
};

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2 px").arg(size.width()).arg(size.height());
}

} // namespace

CaptureJob::CaptureJob(const CaptureOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_pageOptions(options.toVariantMap())
    , m_hostView(new QxHostView(options.pluginDirectory))
    , m_guiThread(pthread_self())
{
    Q_INIT_RESOURCE(capture);
    m_clock.start();
    m_pageOptions.insert(QStringLiteral("url"), locationOf(options.url));
    m_hostView->resize(options.viewport + QSize(16, 16));
    connect(m_hostView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, [this] {
        m_hostView->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("capture"), this);
    });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        QString phase;
        {
            std::lock_guard<std::mutex> lock(m_watchMutex);
            phase = m_phase;
        }
        finish(TimedOut, QStringLiteral("timed out after %1 s %2").arg(m_options.timeoutMs / 1000.0).arg(phase));
    });
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &CaptureJob::checkReady);
}

CaptureJob::~CaptureJob()
{
    if (m_watchdog.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_watchMutex);
            m_settled = true;
        }
        m_watchCondition.notify_one();
        m_watchdog.join();
    }
    qApp->removeEventFilter(this);
    // QxHostView releases the embedded view's focus before it goes.
    delete m_hostView;
}

void CaptureJob::start()
{
    QString problem = targetProblem(QStringLiteral("the picture"), m_options.output);
    if (problem.isEmpty() && !m_options.cookieFile.isEmpty())
        problem = targetProblem(QStringLiteral("the cookie file"), m_options.cookieFile);
    if (problem.isEmpty() && !m_options.cacheDirectory.isEmpty()) {
        const QFileInfo cache(m_options.cacheDirectory);
        if (!QDir().mkpath(m_options.cacheDirectory) || !cache.isDir() || !QFileInfo(cache.absoluteFilePath()).isWritable())
            problem = QStringLiteral("cannot keep the cache in %1: not a writable directory").arg(m_options.cacheDirectory);
    }
    if (!problem.isEmpty()) {
        finish(NotWritable, problem);
        return;
    }
    if (m_hostView->pluginFactory()->plugins().isEmpty()) {
        finish(NoPlugin, QStringLiteral("no QxWebkit plug-in in %1 (use --plugin-dir)").arg(m_options.pluginDirectory));
        return;
    }
    qApp->installEventFilter(this);
    setPhase(QStringLiteral("loading %1").arg(m_options.url));
    m_started = std::chrono::steady_clock::now();
    m_timeout.start(m_options.timeoutMs);
    GuiThreadSampler::prepare();
    m_watchdog = std::thread(&CaptureJob::watch, this);
    // Shown, but off-screen by default: the view paints only when it is visible.
    m_hostView->show();
    m_hostView->load(QUrl(QStringLiteral("qrc:/capture/capture.html")));
}

bool CaptureJob::eventFilter(QObject *watched, QEvent *event)
{
    // A prompt comes back cancelled; the library's own boxes are hooked already.
    if (event->type() == QEvent::Show) {
        if (auto *dialog = qobject_cast<QDialog *>(watched))
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void CaptureJob::viewCreated()
{
    for (QObject *object : m_hostView->pluginFactory()->createdObjects()) {
        if (auto *view = qobject_cast<QWebView *>(object))
            m_view = view;
    }
    if (!m_view)
        return;
    // Scroll bars would narrow the page's contents, and so the picture.
    QWebFrame *frame = m_view->page()->mainFrame();
    frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    QNetworkAccessManager *network = m_view->page()->networkAccessManager();
    if (!m_options.cacheDirectory.isEmpty()) {
        auto *cache = new QNetworkDiskCache(network);
        cache->setCacheDirectory(QFileInfo(m_options.cacheDirectory).absoluteFilePath());
        network->setCache(cache);
    }
    connect(network, &QNetworkAccessManager::finished, this, &CaptureJob::replyFinished);
    // WebKit stops the load before it says so.
    connect(m_view->page(), &QWebPage::windowCloseRequested, this, [this] { m_windowClosed = true; });
}

void CaptureJob::replyFinished(QNetworkReply *reply)
{
    // The page's images, scripts and style sheets come through the same frame.
    if (!m_view || reply->request().originatingObject() != m_view->page()->mainFrame())
        return;
    Reply &record = m_replies[reply->url().adjusted(QUrl::RemoveFragment)];
    record.error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    record.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    record.httpReason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    record.redirect = target.isEmpty() ? QUrl() : reply->url().resolved(target).adjusted(QUrl::RemoveFragment);
}

void CaptureJob::progress(int percent)
{
    if (m_finished || percent == m_lastProgress)
        return;
    m_lastProgress = percent;
    say(QStringLiteral("loading %1: %2%").arg(m_options.url).arg(percent));
}

void CaptureJob::failed(const QString &message)
{
    finish(LoadFailed, message);
}

void CaptureJob::loadStarted()
{
    // The view says so for its frames' loads too: a document of the main
    // frame's own shows as another requested URL.
    const QUrl requested = m_view ? m_view->page()->mainFrame()->requestedUrl() : QUrl();
    if (m_loads > 0 && requested == m_requested)
        return;
    m_requested = requested;
    m_loading = true;
    ++m_loads;
    setPhase(QStringLiteral("loading %1").arg(m_options.url));
}

void CaptureJob::loaded(bool ok)
{
    m_loading = false;
    // A failed document's reply reaches the network manager's listeners only
    // after the frame has given up on it.
    QTimer::singleShot(0, this, [this, ok] { settle(ok); });
}

void CaptureJob::settle(bool ok)
{
    if (m_finished || !m_view || m_loading)
        return;
    QUrl url = m_view->page()->mainFrame()->requestedUrl().adjusted(QUrl::RemoveFragment);
    const Reply *document = nullptr;
    // Bounded: a redirect loop is WebKit's to stop.
    for (int hops = 0; hops < 64 && m_replies.contains(url); ++hops) {
        document = &m_replies[url];
        if (document->redirect.isEmpty() || document->redirect == url)
            break;
        url = document->redirect;
    }
    if (document && document->httpStatus >= 400) {
        finish(LoadFailed, QStringLiteral("could not load %1: HTTP status %2 %3")
                                   .arg(m_options.url).arg(document->httpStatus).arg(document->httpReason).trimmed());
        return;
    }
    const QString error = document ? document->error : QString();
    if (!ok || !error.isEmpty()) {
        finish(LoadFailed, QStringLiteral("could not load %1: %2")
                                   .arg(m_options.url, !error.isEmpty() ? error
                                   : m_windowClosed ? QStringLiteral("the page closed its window")
                                   : !m_replies.isEmpty() ? QStringLiteral("the load did not complete")
                                                          : QStringLiteral("WebKit made no request for it (a restricted port?)")));
        return;
    }
    for (const auto &option : { qMakePair(QStringLiteral("--wait-for"), m_options.waitFor),
                                qMakePair(QStringLiteral("--selector"), m_options.selector) }) {
        if (!option.second.isEmpty() && !isSelector(option.second)) {
            finish(BadArgument, QStringLiteral("%1 %2 is not a valid CSS selector").arg(option.first, option.second));
            return;
        }
    }
    if (!m_options.waitFor.isEmpty())
        m_waitingFor = QStringLiteral("an element matching %1").arg(m_options.waitFor);
    else if (!m_options.waitJs.isEmpty())
        m_waitingFor = QStringLiteral("%1 to be true").arg(m_options.waitJs);
    if (!m_waitingFor.isEmpty())
        setPhase(QStringLiteral("waiting for %1 on %2").arg(m_waitingFor, m_options.url));
    checkReady();
    if (!m_finished && !m_waitingFor.isEmpty() && !m_poll.isActive())
        m_poll.start();
}

bool CaptureJob::isSelector(const QString &selector) const
{
    // A frame finds nothing for a selector it cannot parse, as for one that
    // matches nothing. The tool's own page answers: its scripts always run,
    // whatever --no-javascript does to the captured page's.
    const QString argument = QString::fromUtf8(QJsonDocument(QJsonArray { selector }).toJson(QJsonDocument::Compact));
    return m_hostView->page()->mainFrame()->evaluateJavaScript(
                   QStringLiteral("(function (s) { try { document.querySelector(s); return true; } "
                                  "catch (e) { return false; } })(%1[0])")
                           .arg(argument)).toBool();
}

void CaptureJob::checkReady()
{
    if (m_finished || !m_view || m_loading)
        return;
    QWebFrame *frame = m_view->page()->mainFrame();
    if (!m_options.waitFor.isEmpty() && frame->findFirstElement(m_options.waitFor).isNull())
        return;
    if (!m_options.waitJs.isEmpty()
        // On lines of its own, a trailing // comment in the expression ends before the parenthesis.
        && !frame->evaluateJavaScript(QStringLiteral("!!(\n%1\n)").arg(m_options.waitJs)).toBool())
        return;
    m_poll.stop();
    m_waitingFor.clear();
    if (m_options.delayMs > 0)
        setPhase(QStringLiteral("waiting for the %1 ms --delay on %2").arg(m_options.delayMs).arg(m_options.url));
    const int load = m_loads;
    QTimer::singleShot(m_options.delayMs, this, [this, load] {
        if (load == m_loads && !m_loading)
            shoot();
    });
}

void CaptureJob::shoot()
{
    if (m_finished || !m_view)
        return;
    QWebPage *page = m_view->page();
    const QRect &rect = m_options.rect;
    const double scale = m_options.scale;
    QSize source;
    std::function<bool(QxBandSink *)> stream;
    if (m_options.selector.isEmpty()) {
        source = page->mainFrame()->contentsSize();
        if (source.isEmpty()) {
            finish(NothingCaptured, QStringLiteral("nothing to capture: the page is empty"));
            return;
        }
        stream = [=](QxBandSink *sink) {
            return QxPageCapture::streamScreenshot(page, rect.x(), rect.y(), rect.width(), rect.height(), scale, sink);
        };
    } else {
        const QWebElement element = QxPageCapture::matchingElement(page, m_options.selector);
        source = element.geometry().size();
        if (element.isNull()) {
            finish(NothingCaptured, QStringLiteral("nothing to capture: no element matches the selector %1").arg(m_options.selector));
            return;
        }
        if (source.isEmpty()) {
            finish(NothingCaptured, QStringLiteral("nothing to capture: the element matching %1 is %2")
                                            .arg(m_options.selector, sizeText(source)));
            return;
        }
        const QString selector = m_options.selector;
        stream = [=](QxBandSink *sink) {
            return QxPageCapture::streamElementshot(page, selector, rect.x(), rect.y(), rect.width(), rect.height(), scale, sink);
        };
    }
    const QString what = m_options.selector.isEmpty() ? QStringLiteral("the page") : QStringLiteral("the element");
    if (!rect.isNull() && (rect.x() >= source.width() || rect.y() >= source.height())) {
        finish(NothingCaptured, QStringLiteral("nothing to capture: the --rect offset %1,%2 lies outside %3 (%4)")
                                        .arg(rect.x()).arg(rect.y()).arg(what, sizeText(source)));
        return;
    }
    const QSize cssSize = rect.isNull() ? source : rect.size();
    const QSize size(int(std::ceil(cssSize.width() * scale)), int(std::ceil(cssSize.height() * scale)));
    setPhase(QStringLiteral("writing %1 (%2)").arg(m_options.output, sizeText(size)));
    const QDeadlineTimer deadline(qMax<qint64>(0, m_options.timeoutMs - m_clock.elapsed()));
    bool timedOut = false;
    const auto timedStream = [&](QxBandSink *sink) {
        DeadlineSink timed(sink, deadline);
        const bool streamed = stream(&timed);
        timedOut = timed.timedOut();
        return streamed;
    };
    QString message;
    ExitCode code = write(size, timedStream, &message);
    if (timedOut) {
        code = TimedOut;
        message = QStringLiteral("timed out after %1 s writing %2 (%3)")
                          .arg(m_options.timeoutMs / 1000.0).arg(m_options.output, sizeText(size));
    }
    if (code == Written)
        m_written = size;
    finish(code, message);
}

CaptureJob::ExitCode CaptureJob::write(const QSize &size, const std::function<bool(QxBandSink *)> &stream, QString *message)
{
    const QString &path = m_options.output;
    if (qint64(size.width()) * 4 > QxPageCapture::maxImageBytes) {
        *message = QStringLiteral("nothing to capture: the picture, %1, is wider than the %2 px one band holds")
                           .arg(sizeText(size)).arg(QxPageCapture::maxImageBytes / 4);
        return NothingCaptured;
    }
    QxSaveFile file(path);
    if (!file.open()) {
        *message = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return NotWritable;
    }
    if (m_options.format == "jpg") {
        // Qt's JPEG writer takes the picture whole.
        if (size.width() > jpegMaxSide || size.height() > jpegMaxSide
            || !QxPageCapture::fitsOnePiece(size.width(), size.height())) {
            file.cancel();
            *message = QStringLiteral("nothing to capture: the picture, %1, is past what a JPEG holds here "
                                      "(%2 px a side, %3 MiB in memory): write a PNG")
                               .arg(sizeText(size)).arg(jpegMaxSide).arg(QxPageCapture::maxImageBytes >> 20);
            return NothingCaptured;
        }
        ImageSink sink;
        if (!stream(&sink)) {
            file.cancel();
            *message = QStringLiteral("nothing to capture: the picture, %1, could not be rendered").arg(sizeText(size));
            return NothingCaptured;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(m_options.quality);
        if (!writer.write(sink.image()) || !file.write(bytes) || !file.commit()) {
            *message = QStringLiteral("cannot write %1: %2").arg(path, file.errorString().isEmpty() ? writer.errorString() : file.errorString());
            return NotWritable;
        }
    } else {
        bool written = true;
        const auto toFile = [&file, &written](const char *data, qint64 length) {
            written = file.write(data, length);
            return written;
        };
        CapturePngWriter writer(toFile);
        if (!stream(&writer)) {
            file.cancel();
            if (!written) {
                *message = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
                return NotWritable;
            }
            *message = QStringLiteral("nothing to capture: the picture, %1, could not be encoded: %2")
                               .arg(sizeText(size), writer.errorString());
            return NothingCaptured;
        }
        if (!file.commit()) {
            *message = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return NotWritable;
        }
    }
    *message = QStringLiteral("wrote %1 (%2)").arg(path, sizeText(size));
    return Written;
}

void CaptureJob::setPhase(const QString &phase)
{
    std::lock_guard<std::mutex> lock(m_watchMutex);
    m_phase = phase;
}

void CaptureJob::watch()
{
    // Past the time-out the event loop has this long to end the run itself.
    const auto graceTime = std::chrono::milliseconds(500);
    std::unique_lock<std::mutex> lock(m_watchMutex);
    if (m_watchCondition.wait_until(lock, m_started + std::chrono::milliseconds(m_options.timeoutMs) + graceTime,
                                    [this] { return m_settled; }))
        return;
    // Holding the lock keeps finish() from reporting as well.
    const QString held = GuiThreadSampler::whatHolds(m_guiThread, m_phase.startsWith(QLatin1String("writing ")));
    const QString message = QStringLiteral("timed out after %1 s %2: %3").arg(m_options.timeoutMs / 1000.0).arg(m_phase, held);
    say(message);
    writeReport(TimedOut, message, QSize(0, 0));
    std::_Exit(TimedOut);
}

void CaptureJob::finish(ExitCode code, const QString &message)
{
    if (m_finished)
        return;
    m_finished = true;
    {
        std::lock_guard<std::mutex> lock(m_watchMutex);
        m_settled = true;
    }
    m_watchCondition.notify_one();
    m_timeout.stop();
    m_poll.stop();
    say(message);
    writeReport(code, message, m_written);
    emit done(code);
}

void CaptureJob::writeReport(ExitCode code, const QString &message, const QSize &written)
{
    writeReport(m_options, code, message, written, m_clock.elapsed());
}

void CaptureJob::writeReport(const CaptureOptions &options, ExitCode code, const QString &message,
                             const QSize &written, qint64 ms)
{
    if (options.report.isEmpty())
        return;
    const QJsonObject line {
        { QStringLiteral("url"), options.url },
        { QStringLiteral("output"), options.output },
        { QStringLiteral("status"), int(code) },
        { QStringLiteral("width"), written.width() },
        { QStringLiteral("height"), written.height() },
        { QStringLiteral("ms"), ms },
        { QStringLiteral("message"), message },
    };
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    QFile report;
    const bool opened = options.report == QLatin1String("-")
            ? report.open(stdout, QIODevice::WriteOnly)
            : (report.setFileName(options.report), report.open(QIODevice::WriteOnly | QIODevice::Append));
    if (!opened || report.write(text) != text.size() || !report.flush())
        say(QStringLiteral("cannot write the report %1: %2").arg(options.report, report.errorString()));
}
