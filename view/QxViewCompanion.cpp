// SPDX-License-Identifier: MIT
#include "QxViewCompanion.h"

#include "QWebPageCustom.h"
#include "QxConsoleBridge.h"
#include "QxDownload.h"
#include "QxWebView.h"

#include <QxLogging.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace {

QString levelName(QWebPage::MessageLevel level)
{
    switch (level) {
    case QWebPage::WarningMessageLevel:
        return QStringLiteral("warning");
    case QWebPage::ErrorMessageLevel:
        return QStringLiteral("error");
    case QWebPage::DebugMessageLevel:
        return QStringLiteral("debug");
    case QWebPage::InfoMessageLevel:
        return QStringLiteral("info");
    case QWebPage::LogMessageLevel:
        break;
    }
    return QStringLiteral("log");
}

} // namespace

QxViewCompanion::QxViewCompanion(QxWebView *view)
    : QObject(view)
    , m_view(view)
    , m_console(new QxConsoleBridge([this] { return isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onConsoleMessage)); }, this))
{
    setObjectName(QStringLiteral(QxViewCompanion_objectName));
    connect(m_console, &QxConsoleBridge::message, this, [this](const QString &level, const QString &text,
                                                               const QString &source, int line) {
        emit onConsoleMessage(m_view, level, text, source, line);
    });
}

QxViewCompanion::~QxViewCompanion() = default;

void QxViewCompanion::attachPage(QWebPageCustom *page, QWebPageCustom *previous)
{
    if (previous)
        previous->disconnect(this);
    m_page = page;

    // --- Console and script errors ---
    m_console->attach(page);
    if (page)
        connect(page, &QWebPage::consoleMessageReceived, this, &QxViewCompanion::consoleMessage);

    // --- Downloads ---
    // Downloads belong to the view: they go on in a renewed page.
    if (page)
        connect(page, &QWebPage::unsupportedContent, this, &QxViewCompanion::unsupportedContent);
    else
        stopDownloads();
}

int QxViewCompanion::protocolVersion() const
{
    return QxViewCompanionInterface_version;
}

// --- Console and script errors -------------------------------------------

void QxViewCompanion::consoleMessage(QWebPage::MessageSource source, QWebPage::MessageLevel level,
                                     const QString &message, int line, const QString &sourceId)
{
    // Console calls come whole through the bridge.
    if (source == QWebPage::ConsoleAPIMessageSource)
        return;
    if (source == QWebPage::JSMessageSource && level == QWebPage::ErrorMessageLevel)
        emit onScriptError(m_view, message, sourceId, line);
    else
        emit onConsoleMessage(m_view, levelName(level), message, sourceId, line);
}

// --- Downloads -----------------------------------------------------------

namespace {

// As the view did before it had downloads: the reply is read and dropped as
// it comes, so that it ends (the host hears of it through onFinished) and
// holds nothing meanwhile.
void readAndDrop(QNetworkReply *reply)
{
    const auto drop = [reply] {
        char buffer[16 * 1024];
        while (reply->read(buffer, sizeof buffer) > 0) {
        }
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, drop);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    drop();
    if (reply->isFinished())
        reply->deleteLater();
}

} // namespace

bool QxViewCompanion::acceptDownload(int id, const QString &path, bool overwrite)
{
    QxDownload *download = downloadFor("acceptDownload", id, true);
    if (!download)
        return false;
    QString reason;
    if (download->start(path, overwrite, &reason))
        return true;
    qCWarning(lcFiles, "acceptDownload(%d, %s): %s; the download still waits for an answer", id,
              qUtf8Printable(QxLogging::quoted(path)), qUtf8Printable(reason));
    return false;
}

bool QxViewCompanion::declineDownload(int id)
{
    QxDownload *download = downloadFor("declineDownload", id, true);
    if (download)
        endDownload(download, QStringLiteral("declined"));
    return download;
}

bool QxViewCompanion::cancelDownload(int id)
{
    QxDownload *download = downloadFor("cancelDownload", id, false);
    if (download)
        endDownload(download, QStringLiteral("cancelled"));
    return download;
}

int QxViewCompanion::download(const QString &url, const QString &path)
{
    const QUrl target(url, QUrl::StrictMode);
    QString refusal;
    if (!target.isValid() || target.isRelative())
        refusal = QStringLiteral("not an absolute URL");
    else if (!m_page)
        refusal = QStringLiteral("the view is going");
    else
        refusal = QxDownload::unusablePath(path, false);
    if (!refusal.isEmpty()) {
        qCWarning(lcFiles, "download(%s, %s): %s; nothing started", qUtf8Printable(QxLogging::quotedUrl(url)),
                  qUtf8Printable(QxLogging::quoted(path)), qUtf8Printable(refusal));
        return 0;
    }
    // What the view's own requests carry: its cookies and proxy come with
    // its network manager, the user agent is the page's.
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_page->userAgentForUrl(target));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QxDownload *download = addDownload(m_page->networkAccessManager()->get(request), false);
    download->start(path, false, &refusal);
    return download->id();
}

void QxViewCompanion::setDownloadTimeout(int milliseconds)
{
    if (milliseconds < 0) {
        qCWarning(lcFiles, "setDownloadTimeout(%d): a negative time-out; it stays %d ms", milliseconds,
                  m_downloadTimeoutMs);
        return;
    }
    m_downloadTimeoutMs = milliseconds;
}

void QxViewCompanion::unsupportedContent(QNetworkReply *reply)
{
    if (!reply)
        return;
    if (!isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onDownloadRequested))) {
        qCInfo(lcFiles, "download of %s not offered: nothing is connected to onDownloadRequested; its body is read "
                        "and dropped", qUtf8Printable(QxLogging::quotedUrl(reply->url().toString())));
        readAndDrop(reply);
        return;
    }
    QxDownload *download = addDownload(reply, true);
    const int id = download->id();
    emit onDownloadRequested(m_view, id, download->url(), download->fileName(), download->mimeType(), download->size());
    // Answered in the handler, or the view went with it.
    if (m_downloads.value(id) != download || !download->isWaiting())
        return;
    const int timeout = m_downloadTimeoutMs;
    QTimer::singleShot(timeout, download, [this, download, timeout] {
        if (!download->isWaiting())
            return;
        qCWarning(lcFiles, "download %d of %s declined: no answer within %d ms (setDownloadTimeout)", download->id(),
                  qUtf8Printable(QxLogging::quotedUrl(download->url())), timeout);
        endDownload(download, QStringLiteral("no answer"));
    });
}

QxDownload *QxViewCompanion::addDownload(QNetworkReply *reply, bool headersIn)
{
    const int id = ++m_lastDownloadId;
    auto *download = new QxDownload(id, reply, headersIn, this);
    m_downloads.insert(id, download);
    connect(download, &QxDownload::progress, this, [this, id](qint64 received, qint64 total) {
        emit onDownloadProgress(m_view, id, received, total);
    });
    connect(download, &QxDownload::finished, this, [this, download, id](const QString &path) {
        m_downloads.remove(id);
        download->deleteLater();
        emit onDownloadFinished(m_view, id, path);
    });
    connect(download, &QxDownload::failed, this, [this, download, id](const QString &reason) {
        m_downloads.remove(id);
        download->deleteLater();
        emit onDownloadFailed(m_view, id, reason);
    });
    return download;
}

QxDownload *QxViewCompanion::downloadFor(const char *call, int id, bool waiting) const
{
    QxDownload *download = m_downloads.value(id);
    if (download && (!waiting || download->isWaiting()))
        return download;
    qCWarning(lcFiles, "%s(%d): %s; nothing done", call, id,
              waiting ? "no download with this id waits for an answer" : "no download with this id is under way");
    return nullptr;
}

void QxViewCompanion::endDownload(QxDownload *download, const QString &reason)
{
    const int id = download->id();
    download->stop();
    m_downloads.remove(id);
    download->deleteLater();
    emit onDownloadFailed(m_view, id, reason);
}

void QxViewCompanion::stopDownloads()
{
    // The view is going: the partial files go, and no signal.
    for (QxDownload *download : qAsConst(m_downloads)) {
        download->disconnect(this);
        download->stop();
        download->deleteLater();
    }
    m_downloads.clear();
}
