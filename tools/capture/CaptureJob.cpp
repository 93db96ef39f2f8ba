// SPDX-License-Identifier: MIT
#include "CaptureJob.h"

#include "CaptureChecks.h"
#include "CaptureReport.h"
#include "DeadlineSink.h"
#include "PictureSource.h"
#include "PictureWriter.h"

#include <QxHostPluginFactory.h>
#include <QxHostView.h>
#include <QxLogging.h>
#include <QxPdfPrinter.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtWebKit/QWebElement>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

#include <cstdlib>

using CaptureReport::say;

namespace {

// Relative paths name files under the working directory, as on any command line.
QString locationOf(const QString &text)
{
    const QUrl url = QUrl::fromUserInput(text, QDir::currentPath(), QUrl::AssumeLocalFile);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : text;
}

} // namespace

CaptureJob::CaptureJob(const CaptureOptions &options, QxHostView *hostView, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_pageOptions(options.toVariantMap())
    , m_hostView(hostView)
{
    m_clock.start();
    m_pageOptions.insert(QStringLiteral("url"), locationOf(options.url));
    m_hostView->resize(options.viewport + QSize(16, 16));
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        finish(CaptureStatus::TimedOut,
               QStringLiteral("timed out after %1 s %2").arg(m_options.timeoutMs / 1000.0).arg(m_watchdog.phase()));
    });
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &CaptureJob::checkReady);
}

CaptureJob::~CaptureJob()
{
    m_watchdog.stop();
    m_dialogs.uninstall();
    releaseView();
}

void CaptureJob::releaseView()
{
    if (m_released)
        return;
    m_released = true;
    m_hostView->releaseEmbeddedFocus();
    m_hostView->evaluateJavaScript(QStringLiteral("releaseItem()"));
    // QtWebKit lets a removed plug-in's widget go later: it goes now, before
    // the next capture starts, and the cookie file and the cache with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // WebKit's memory cache serves every page of the process. Local storage
    // and visited links do not outlive their page here.
    QWebSettings::clearMemoryCaches();
}

void CaptureJob::start()
{
    const QString problem = CaptureChecks::targets(m_options);
    if (!problem.isEmpty()) {
        finish(CaptureStatus::NotWritable, problem);
        return;
    }
    if (m_hostView->pluginFactory()->plugins().isEmpty()) {
        finish(CaptureStatus::NoPlugin,
               QStringLiteral("no QxWebkit plug-in in %1 (use --plugin-dir)").arg(m_options.pluginDirectory));
        return;
    }
    m_dialogs.install();
    m_watchdog.setPhase(QStringLiteral("loading %1").arg(QxLogging::shownUrl(m_options.url)));
    const auto started = std::chrono::steady_clock::now();
    m_timeout.start(m_options.timeoutMs);
    m_watchdog.start(started, std::chrono::milliseconds(m_options.timeoutMs), [this](const QString &phase, const QString &held) {
        const QString message = QStringLiteral("timed out after %1 s %2: %3").arg(m_options.timeoutMs / 1000.0).arg(phase, held);
        say(message);
        CaptureReport::write(m_options, CaptureStatus::TimedOut, message, QSize(0, 0), m_clock.elapsed());
        std::_Exit(CaptureStatus::TimedOut);
    });
    // Shown, but off-screen by default: the view paints only when it is visible.
    m_hostView->show();
    QWebFrame *frame = m_hostView->page()->mainFrame();
    frame->addToJavaScriptWindowObject(QStringLiteral("capture"), this);
    frame->evaluateJavaScript(QStringLiteral("captureItem()"));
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
    if (!m_options.cacheDirectory.isEmpty()) {
        QNetworkAccessManager *network = m_view->page()->networkAccessManager();
        auto *cache = new QNetworkDiskCache(network);
        cache->setCacheDirectory(QFileInfo(m_options.cacheDirectory).absoluteFilePath());
        network->setCache(cache);
    }
    m_replies.watch(m_view->page());
}

void CaptureJob::progress(int percent)
{
    if (m_finished || percent == m_lastProgress)
        return;
    m_lastProgress = percent;
    say(QStringLiteral("loading %1: %2%").arg(QxLogging::shownUrl(m_options.url)).arg(percent));
}

void CaptureJob::failed(const QString &message)
{
    finish(CaptureStatus::LoadFailed, message);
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
    m_watchdog.setPhase(QStringLiteral("loading %1").arg(QxLogging::shownUrl(m_options.url)));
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
    const QString failure = m_replies.failure(m_view->page()->mainFrame()->requestedUrl(), ok, QxLogging::shownUrl(m_options.url));
    if (!failure.isEmpty()) {
        finish(CaptureStatus::LoadFailed, failure);
        return;
    }
    const QString badSelector = CaptureChecks::selectors(m_hostView->page()->mainFrame(), m_options);
    if (!badSelector.isEmpty()) {
        finish(CaptureStatus::BadArgument, badSelector);
        return;
    }
    if (!m_options.waitFor.isEmpty())
        m_waitingFor = QStringLiteral("an element matching %1").arg(m_options.waitFor);
    else if (!m_options.waitJs.isEmpty())
        m_waitingFor = QStringLiteral("%1 to be true").arg(QxLogging::script(m_options.waitJs));
    if (!m_waitingFor.isEmpty())
        m_watchdog.setPhase(QStringLiteral("waiting for %1 on %2").arg(m_waitingFor, QxLogging::shownUrl(m_options.url)));
    checkReady();
    if (!m_finished && !m_waitingFor.isEmpty() && !m_poll.isActive())
        m_poll.start();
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
        m_watchdog.setPhase(QStringLiteral("waiting for the %1 ms --delay on %2").arg(m_options.delayMs).arg(QxLogging::shownUrl(m_options.url)));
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
    if (m_options.format == CaptureOptions::Format::Pdf) {
        print();
        return;
    }
    const PictureSource source(m_view->page(), m_options);
    if (!source.problem().isEmpty()) {
        finish(CaptureStatus::NothingCaptured, source.problem());
        return;
    }
    const QSize size = source.size();
    const QString sizeText = CaptureReport::sizeText(size);
    m_watchdog.setPhase(QStringLiteral("writing %1 (%2)").arg(m_options.output, sizeText));
    const QDeadlineTimer deadline(qMax<qint64>(0, m_options.timeoutMs - m_clock.elapsed()));
    bool timedOut = false;
    const auto timedStream = [&](QxBandSink *sink) {
        DeadlineSink timed(sink, deadline);
        const bool streamed = source.stream(&timed);
        timedOut = timed.timedOut();
        return streamed;
    };
    QString message;
    // Once the picture is encoded, its view has done its part: it goes as
    // the file goes to disk.
    CaptureStatus::Code code = PictureWriter(m_options).write(size, timedStream, &message, [this] { releaseView(); });
    if (timedOut) {
        code = CaptureStatus::TimedOut;
        message = QStringLiteral("timed out after %1 s writing %2 (%3)")
                          .arg(m_options.timeoutMs / 1000.0)
                          .arg(m_options.output, sizeText);
    }
    if (code == CaptureStatus::Written)
        m_written = size;
    finish(code, message);
}

void CaptureJob::print()
{
    m_watchdog.setPhase(QStringLiteral("printing %1").arg(m_options.output));
    m_printer = new QxPdfPrinter(this);
    connect(m_printer, &QxPdfPrinter::finished, this, [this](bool ok) {
        if (!ok) {
            finish(CaptureStatus::NotWritable, m_printer->errorString());
            return;
        }
        m_pages = m_printer->pageCount();
        finish(CaptureStatus::Written, QStringLiteral("wrote %1 (%2 pages)").arg(m_options.output).arg(m_pages));
    });
    if (!m_printer->print(m_view->page()->mainFrame(), m_options.output, m_options.pdf))
        finish(CaptureStatus::NotWritable, QStringLiteral("cannot print %1: %2").arg(m_options.output, m_printer->errorString()));
}

void CaptureJob::finish(CaptureStatus::Code code, const QString &message)
{
    if (m_finished)
        return;
    m_finished = true;
    // A PDF still being written when the time is up is not put in place.
    if (m_printer && m_printer->isBusy())
        m_printer->cancel();
    m_watchdog.settle();
    m_timeout.stop();
    m_poll.stop();
    say(message);
    CaptureReport::write(m_options, code, message, m_written, m_clock.elapsed(), m_pages);
    emit done(code);
}
