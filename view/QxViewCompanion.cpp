// SPDX-License-Identifier: MIT
#include "QxViewCompanion.h"

#include "QWebPageCustom.h"
#include "QxCallBackEvent.h"
#include "QxConsoleBridge.h"
#include "QxLocalReply.h"
#include "QxNetworkAccessManager.h"
#include "QxSchemeDirectory.h"
#include "QxPageZoom.h"

#include <QxPdfPrinter.h>
#include "QxDownload.h"
#include "QxWebView.h"
#include "QxNetworkAccessManager.h"
#include "QxNetworkSettings.h"

#include <QxLogging.h>

#include <QxLogging.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>

#include <cmath>
#include <limits>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include "QxNetworkAccessManager.h"
#include "QxNetworkSettings.h"
#include "QxNotificationPresenter.h"
#include "QxSharedCookieJar.h"
#include "QxWebView.h"
#include "QxWindowOpenBridge.h"
#include <QxLogging.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QTimer>
#include <QtWebKit/QWebSecurityOrigin>
#include <QtWebKitWidgets/QWebFrame>

#include <memory>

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

// Headers that frame the request itself: set by a rule, they would break it.
bool framesTheRequest(const QByteArray &name)
{
    static const QByteArray framing[] = { "content-length", "transfer-encoding", "host", "connection" };
    for (const QByteArray &header : framing) {
        if (name.compare(header, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A token, as HTTP has header names.
bool isToken(const QString &text)
{
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    return token.match(text).hasMatch();
}

// The HTTP method a reply was asked with.
QString methodOf(const QNetworkReply *reply)
{
    switch (reply->operation()) {
    case QNetworkAccessManager::HeadOperation:
        return QStringLiteral("HEAD");
    case QNetworkAccessManager::PostOperation:
        return QStringLiteral("POST");
    case QNetworkAccessManager::PutOperation:
        return QStringLiteral("PUT");
    case QNetworkAccessManager::DeleteOperation:
        return QStringLiteral("DELETE");
    case QNetworkAccessManager::CustomOperation:
        return QString::fromLatin1(reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray());
    default:
        return QStringLiteral("GET");
    }
}

// How long a request of a scheme the host serves waits for its answer.
const int schemeAnswerMs = 30000;

// The largest whole number a script's number holds exactly.
const double largestWhole = 9007199254740992.0;

// A whole number from `least` to `most`, or a reason why the value is none.
QString wholeProblem(const QVariant &value, double least, double most, double *number)
{
    bool isNumber = false;
    const int type = value.userType();
    if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int || type == QMetaType::UInt
        || type == QMetaType::LongLong || type == QMetaType::ULongLong)
        *number = value.toDouble(&isNumber);
    if (!isNumber)
        return QStringLiteral("is not a number");
    if (!std::isfinite(*number) || std::floor(*number) != *number)
        return QStringLiteral("is not a whole number");
    if (*number < least || *number > most)
        return QStringLiteral("is outside %1 to %2").arg(qint64(least)).arg(qint64(most));
    return QString();
}

// --- Ids, for new windows and permissions ---

// Ids of new windows and permission requests, one series for the process:
// a window is adopted through another view's companion.
int nextId()
{
    static int last = 0;
    return ++last;
}

// Every companion, for the notifications the engine names no page for.
QList<QxViewCompanion *> &companions()
{
    static QList<QxViewCompanion *> all;
    return all;
}

// --- New windows ---

// A new window between its creation and the host's choice.
struct PendingWindow {
    enum Choice {
        Undecided,
        Adopted,
        Here,
        Refused,
    };
    QPointer<QWebPageCustom> page;
    QPointer<QxViewCompanion> opener;
    QString features;
    QUrl url;
    bool hasBody = false;
    // Choices are taken only while the host's handler runs.
    bool choosing = false;
    Choice choice = Undecided;
};

QHash<int, std::shared_ptr<PendingWindow>> &pendingWindows()
{
    static QHash<int, std::shared_ptr<PendingWindow>> windows;
    return windows;
}

// The window id waiting for the host's choice now, or null with a log line.
std::shared_ptr<PendingWindow> choosable(const char *call, int id)
{
    const std::shared_ptr<PendingWindow> window = pendingWindows().value(id);
    if (!window || !window->choosing || window->choice != PendingWindow::Undecided) {
        qCWarning(lcPage, "%s(%d): no new window waits for a choice under this id (choose inside "
                          "onNewWindowRequested, once); nothing done",
                  call, id);
        return nullptr;
    }
    return window;
}

// --- Permissions ---

QString featureName(QWebPage::Feature feature)
{
    return feature == QWebPage::Geolocation ? QStringLiteral("geolocation") : QStringLiteral("notifications");
}

QString originOf(QWebFrame *frame)
{
    const QWebSecurityOrigin origin = frame->securityOrigin();
    QString text = origin.scheme() + QLatin1String("://") + origin.host();
    if (origin.port() > 0)
        text += QLatin1Char(':') + QString::number(origin.port());
    return text;
}

const int defaultPermissionTimeout = 10000;

} // namespace

QxViewCompanion::QxViewCompanion(QxWebView *view)
    : QObject(view)
    , m_view(view)
    , m_console(new QxConsoleBridge([this] { return isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onConsoleMessage)); }, this))
    , m_zoom(new QxPageZoom(view, this))
    , m_windowOpen(new QxWindowOpenBridge([this] { return listensForWindows(); }, this))
    , m_openedWindow(false)
    , m_permissionTimeout(defaultPermissionTimeout)
    , m_pdf(new QxPdfPrinter(this))
{
    setObjectName(QStringLiteral(QxViewCompanion_objectName));
    companions().append(this);
    QxNotificationPresenter::install(&QxViewCompanion::deliverNotification);
    connect(m_console, &QxConsoleBridge::message, this, [this](const QString &level, const QString &text, const QString &source, int line) {
        emit onConsoleMessage(m_view, level, text, source, line);
    });
    connect(m_zoom, &QxPageZoom::changed, this, [this](double factor, bool textOnly) {
        emit onZoomChanged(m_view, factor, textOnly);
    });
    connect(m_pdf, &QxPdfPrinter::progress, this, [this](int pages) { emit onPdfProgress(m_view, pages); });
    connect(m_pdf, &QxPdfPrinter::finished, this, [this](bool ok, const QString &path) {
        emit onPdfFinished(m_view, ok, path, ok ? m_pdf->pageCount() : 0);
    });
}

QxViewCompanion::~QxViewCompanion()
{
    companions().removeAll(this);
}

void QxViewCompanion::attachPage(QWebPageCustom *page, QWebPageCustom *previous)
{
    if (previous) {
        previous->disconnect(this);
        previous->setNewWindowRequestHandler(nullptr);
        previous->setCreateWindowHandler(nullptr);
        previous->setPromptHandler(nullptr);
    }
    m_page = page;

    // --- Console and script errors ---
    m_console->attach(page);
    if (page)
        connect(page, &QWebPage::consoleMessageReceived, this, &QxViewCompanion::consoleMessage);

    // --- Find ---
    m_finder.setPage(page);

    // --- Zoom ---
    m_zoom->setPage(page);

    // --- Downloads ---
    // Downloads belong to the view: they go on in a renewed page.
    if (page)
        connect(page, &QWebPage::unsupportedContent, this, &QxViewCompanion::unsupportedContent);
    else
        stopDownloads();

    // --- New windows ---
    m_windowOpen->attach(page);
    if (page) {
        // A link's or form's target goes to createWindow only when the host
        // chooses; otherwise the page's rule stays (a link reaches onLinkClicked).
        page->setNewWindowRequestHandler([this](const QNetworkRequest &, QWebPage::NavigationType) {
            return listensForWindows();
        });
        page->setCreateWindowHandler([this](QWebPage::WebWindowType) { return createWindow(); });
        connect(page, &QWebPage::windowCloseRequested, this, &QxViewCompanion::windowCloseRequested);
    }

    // --- Permissions ---
    // What the page left behind waited for goes with it.
    for (const Permission &request : qAsConst(m_permissions))
        delete request.timeOut;
    m_permissions.clear();
    if (page) {
        connect(page, &QWebPage::featurePermissionRequested, this, &QxViewCompanion::permissionRequested);
        connect(page, &QWebPage::featurePermissionRequestCanceled, this, &QxViewCompanion::permissionCanceled);
    }

    // --- Prompt ---
    if (page) {
        page->setPromptHandler([this](QxCallBackEvent *callback, const QString &msg, const QString &defaultValue) {
            if (!isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onPrompt)))
                return false;
            emit onPrompt(m_view, callback, msg, defaultValue);
            return true;
        });
    }
}

void QxViewCompanion::attachNetwork(QxNetworkAccessManager *manager)
{
    if (m_network)
        m_network->disconnect(this);
    m_network = manager;

    // --- Request rules ---
    connect(manager, &QxNetworkAccessManager::requestBlocked, this, [this](const QUrl &url, const QString &rule) {
        ++m_blockedRequests;
        emit onRequestBlocked(m_view, url.toString(), rule);
    });

    // --- The host's schemes ---
    connect(manager, &QxNetworkAccessManager::schemeRequested, this, &QxViewCompanion::schemeRequested);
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

// --- Find ----------------------------------------------------------------

int QxViewCompanion::find(const QString &text, bool caseSensitive, bool wholeWord, bool backwards, bool wrap)
{
    if (text.isEmpty()) {
        qCWarning(lcView, "find: no text to find (clearFind ends a search); nothing done");
        return 0;
    }
    const QxPageFinder::Result result = m_finder.find(text, caseSensitive, wholeWord, backwards, wrap);
    emit onFindResult(m_view, text, result.matches, result.current);
    return result.found ? result.current : 0;
}

int QxViewCompanion::findMatchCount() const
{
    return m_finder.result().matches;
}

int QxViewCompanion::findCurrentMatch() const
{
    return m_finder.result().current;
}

void QxViewCompanion::setFindHighlightAll(bool highlight)
{
    m_finder.setHighlightAll(highlight);
}

void QxViewCompanion::clearFind()
{
    m_finder.clear();
}

// --- Zoom ----------------------------------------------------------------

bool QxViewCompanion::setZoom(double factor, bool textOnly)
{
    if (!m_zoom->setZoom(factor, textOnly)) {
        qCWarning(lcView, "setZoom(%g): not a factor from %g to %g; the zoom stays %g", factor, QxPageZoom::minimum,
                  QxPageZoom::maximum, m_zoom->factor());
        return false;
    }
    return true;
}

double QxViewCompanion::zoomFactor() const
{
    return m_zoom->factor();
}

bool QxViewCompanion::isTextOnlyZoom() const
{
    return m_zoom->textOnly();
}

void QxViewCompanion::setUserZoomEnabled(bool enabled)
{
    m_zoom->setUserZoomEnabled(enabled);
}

// --- Request rules -------------------------------------------------------

int QxViewCompanion::blockHosts(const QStringList &hosts)
{
    QxRequestRules &rules = m_network->requestRules();
    int taken = 0;
    QString firstRefused;
    for (const QString &host : hosts) {
        const QString normal = QxRequestRules::normalHost(host);
        if (normal.isEmpty()) {
            if (firstRefused.isNull())
                firstRefused = host;
            continue;
        }
        rules.blockHost(normal);
        ++taken;
    }
    if (taken < hosts.size())
        qCWarning(lcNetwork, "blockHosts: %d of %d entries are no host names (the first %s); they are left out",
                  int(hosts.size() - taken), int(hosts.size()), qUtf8Printable(QxLogging::quoted(firstRefused)));
    return taken;
}

void QxViewCompanion::unblockHosts(const QStringList &hosts)
{
    QxRequestRules &rules = m_network->requestRules();
    for (const QString &host : hosts)
        rules.unblockHost(QxRequestRules::normalHost(host));
}

bool QxViewCompanion::blockUrl(const QString &pattern)
{
    const QString problem = QxRequestRules::patternProblem(pattern);
    if (!problem.isEmpty()) {
        qCWarning(lcNetwork, "blockUrl(%s): %s; nothing blocked", qUtf8Printable(QxLogging::quoted(pattern)),
                  qUtf8Printable(problem));
        return false;
    }
    m_network->requestRules().blockUrl(pattern);
    return true;
}

void QxViewCompanion::unblockUrl(const QString &pattern)
{
    m_network->requestRules().unblockUrl(pattern);
}

bool QxViewCompanion::blockResource(const QString &kind, bool blocked)
{
    QxRequestRules::Resource resource;
    if (!QxRequestRules::resourceFromName(kind, &resource)) {
        qCWarning(lcNetwork, "blockResource(%s): no such kind of resource (document, subdocument, stylesheet, script, "
                             "image, font, media, eventstream, other); nothing changed",
                  qUtf8Printable(QxLogging::quoted(kind)));
        return false;
    }
    m_network->requestRules().blockResource(resource, blocked);
    return true;
}

bool QxViewCompanion::setRequestHeader(const QString &name, const QString &value, const QString &urlPattern)
{
    const char *refusal = nullptr;
    if (!isToken(name))
        refusal = "the name is no header name";
    else if (framesTheRequest(name.toLatin1()))
        refusal = "the header frames the request itself";
    else if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) || value.contains(QChar(0)))
        refusal = "the value holds a line break or a NUL";
    if (refusal) {
        qCWarning(lcNetwork, "setRequestHeader(%s): %s; no rule added", qUtf8Printable(QxLogging::quoted(name)), refusal);
        return false;
    }
    m_network->requestRules().setHeader(name.toLatin1(), value.toUtf8(), urlPattern);
    return true;
}

bool QxViewCompanion::removeRequestHeader(const QString &name, const QString &urlPattern)
{
    if (!isToken(name) || framesTheRequest(name.toLatin1())) {
        qCWarning(lcNetwork, "removeRequestHeader(%s): %s; no rule added", qUtf8Printable(QxLogging::quoted(name)),
                  isToken(name) ? "the header frames the request itself" : "the name is no header name");
        return false;
    }
    m_network->requestRules().removeHeader(name.toLatin1(), urlPattern);
    return true;
}

bool QxViewCompanion::redirectRequests(const QString &urlPattern, const QString &target)
{
    const QString problem = QxRequestRules::patternProblem(urlPattern);
    const QUrl url(target, QUrl::StrictMode);
    if (!problem.isEmpty() || (!target.isEmpty() && (!url.isValid() || url.isRelative()))) {
        qCWarning(lcNetwork, "redirectRequests(%s, %s): %s; no rule added", qUtf8Printable(QxLogging::quoted(urlPattern)),
                  qUtf8Printable(QxLogging::quotedUrl(target)),
                  problem.isEmpty() ? "the target is no absolute URL" : qUtf8Printable(problem));
        return false;
    }
    m_network->requestRules().redirect(urlPattern, url);
    return true;
}

void QxViewCompanion::clearRequestRules()
{
    m_network->requestRules().clear();
}

int QxViewCompanion::blockedRequestCount() const
{
    return m_blockedRequests;
}

// --- The host's schemes --------------------------------------------------

bool QxViewCompanion::serveScheme(const QString &scheme, const QString &directory)
{
    static const QRegularExpression name(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    static const QStringList builtIn = { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                         QStringLiteral("ftp"), QStringLiteral("data"), QStringLiteral("qrc"),
                                         QStringLiteral("about"), QStringLiteral("javascript"), QStringLiteral("blob"),
                                         QStringLiteral("ws"), QStringLiteral("wss") };
    const QString lower = scheme.toLower();
    const char *refusal = nullptr;
    QString dir;
    if (!name.match(lower).hasMatch())
        refusal = "not a scheme name (a letter, then letters, digits, '+', '-' or '.')";
    else if (builtIn.contains(lower))
        refusal = "a scheme the view serves itself";
    else if (!directory.isEmpty() && (dir = QxSchemeDirectory::canonicalDirectory(directory)).isEmpty())
        refusal = "the directory does not exist";
    if (refusal) {
        qCWarning(lcNetwork, "serveScheme(%s, %s): %s; nothing served", qUtf8Printable(QxLogging::quoted(scheme)),
                  qUtf8Printable(QxLogging::quoted(directory)), refusal);
        return false;
    }
    m_network->serveScheme(lower, dir);
    return true;
}

void QxViewCompanion::unserveScheme(const QString &scheme)
{
    m_network->unserveScheme(scheme.toLower());
}

void QxViewCompanion::schemeRequested(QxLocalReply *reply)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onSchemeRequest))) {
        qCWarning(lcNetwork, "%s: nobody answers the requests of this scheme (onSchemeRequest); not found",
                  qUtf8Printable(QxLogging::quotedUrl(reply->url().toString())));
        reply->answer(404, "text/plain; charset=utf-8", QByteArrayLiteral("Not found"));
        return;
    }
    const int id = ++m_lastSchemeRequest;
    m_schemeRequests.insert(id, reply);
    // A request nobody answers ends, so that its page does not wait for ever.
    QTimer::singleShot(schemeAnswerMs, reply, [this, id, reply] {
        if (m_schemeRequests.take(id) && !reply->isAnswered()) {
            qCWarning(lcNetwork, "%s: not answered within %d ms; the request fails",
                      qUtf8Printable(QxLogging::quotedUrl(reply->url().toString())), schemeAnswerMs);
            reply->fail(QNetworkReply::TimeoutError, tr("The host did not answer"));
        }
    });
    connect(reply, &QObject::destroyed, this, [this, id] { m_schemeRequests.remove(id); });
    emit onSchemeRequest(m_view, id, reply->url().toString(), methodOf(reply));
}

bool QxViewCompanion::answerSchemeRequest(int id, int status, const QString &mimeType, const QVariant &body,
                                          const QVariantMap &headers)
{
    QxLocalReply *reply = m_schemeRequests.value(id);
    const char *refusal = nullptr;
    if (!reply)
        refusal = "no request waits with that id (answered, timed out or gone)";
    else if (status < 100 || status > 599)
        refusal = "the status is not from 100 to 599";
    QxLocalReply::Headers replyHeaders;
    for (auto it = headers.constBegin(); !refusal && it != headers.constEnd(); ++it) {
        const QString value = it.value().toString();
        if (!isToken(it.key()) || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
            refusal = "a header is no name and value";
        replyHeaders.append({ it.key().toLatin1(), value.toUtf8() });
    }
    if (refusal) {
        qCWarning(lcNetwork, "answerSchemeRequest(%d): %s; nothing answered", id, refusal);
        return false;
    }
    m_schemeRequests.remove(id);
    reply->answer(status, mimeType.toUtf8(),
                  body.userType() == QMetaType::QByteArray ? body.toByteArray() : body.toString().toUtf8(), replyHeaders);
    return true;
}

// --- Reply limits and the disk cache ---------------------------------------

bool QxViewCompanion::setReplyLimits(const QVariantMap &limits)
{
    QxNetworkAccessManager *manager = m_network.data();
    QxReplyLimits next = manager->replyLimits();
    for (auto it = limits.cbegin(); it != limits.cend(); ++it) {
        const QString &key = it.key();
        double number = 0;
        QString problem;
        if (key == QLatin1String("documentBytes") || key == QLatin1String("heldBodyBytes")) {
            problem = wholeProblem(it.value(), 1, largestWhole, &number);
            if (problem.isEmpty())
                (key == QLatin1String("documentBytes") ? next.documentBytes : next.heldBodyBytes) = qint64(number);
        } else if (key == QLatin1String("inflationRatio")) {
            problem = wholeProblem(it.value(), 1, std::numeric_limits<int>::max(), &number);
            if (problem.isEmpty())
                next.inflationRatio = int(number);
        } else if (key == QLatin1String("inflationFloorBytes")) {
            problem = wholeProblem(it.value(), 0, largestWhole, &number);
            if (problem.isEmpty())
                next.inflationFloorBytes = qint64(number);
        } else {
            problem = QStringLiteral("is no limit (documentBytes, heldBodyBytes, inflationRatio, inflationFloorBytes)");
        }
        if (!problem.isEmpty()) {
            qCWarning(lcNetwork, "setReplyLimits: %s %s; the limits stay as they were",
                      qUtf8Printable(QxLogging::quoted(key)), qUtf8Printable(problem));
            return false;
        }
    }
    return manager->setReplyLimits(next);
}

QVariantMap QxViewCompanion::replyLimits() const
{
    const QxReplyLimits limits = m_network.data()->replyLimits();
    return {
        { QStringLiteral("documentBytes"), double(limits.documentBytes) },
        { QStringLiteral("heldBodyBytes"), double(limits.heldBodyBytes) },
        { QStringLiteral("inflationRatio"), limits.inflationRatio },
        { QStringLiteral("inflationFloorBytes"), double(limits.inflationFloorBytes) },
        { QStringLiteral("eventBytes"), double(QxReplyLimits::eventBytes) },
    };
}

bool QxViewCompanion::setDiskCacheMaximumSize(double bytes)
{
    double number = 0;
    const QString problem = wholeProblem(bytes, 1, largestWhole, &number);
    if (!problem.isEmpty()) {
        qCWarning(lcNetwork, "setDiskCacheMaximumSize(%s): the size %s; it stays as it was",
                  qUtf8Printable(QString::number(bytes, 'g', 17)), qUtf8Printable(problem));
        return false;
    }
    QxNetworkSettings::setDiskCacheMaximumSize(m_network.data(),
                                               qint64(number));
    return true;
}

double QxViewCompanion::diskCacheMaximumSize() const
{
    return double(m_network.data()->diskCacheMaximumSize());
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
                        "and dropped",
               qUtf8Printable(QxLogging::quotedUrl(reply->url().toString())));
        // Held nowhere, so bounded in no total.
        QxNetworkAccessManager::releaseBody(reply);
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

// --- New windows ----------------------------------------------------------

bool QxViewCompanion::listensForWindows() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onNewWindowRequested));
}

QWebPage *QxViewCompanion::createWindow()
{
    if (!m_page)
        return nullptr;
    if (!listensForWindows()) {
        qCInfo(lcPage, "the page at %s asked for a new window (window.open, or a form's target); nothing is connected "
                       "to the companion's onNewWindowRequested, so none opens",
               qUtf8Printable(QxLogging::quotedUrl(m_page->mainFrame()->url().toString())));
        return nullptr;
    }
    const int id = nextId();
    const std::shared_ptr<PendingWindow> window = std::make_shared<PendingWindow>();
    window->page = windowPage();
    window->opener = this;
    window->features = m_windowOpen->features();
    pendingWindows().insert(id, window);
    // The engine loads a window's first address before window.open returns;
    // a window opened without one is offered to the host once the script
    // that opened it has run.
    window->page->setFirstNavigationHandler([id](const QNetworkRequest &request) {
        return chooseWindow(id, request.url(), request.hasRawHeader("Content-Type"));
    });
    QTimer::singleShot(0, window->page, [id, window] {
        if (pendingWindows().contains(id) && !window->choosing) {
            window->page->setFirstNavigationHandler(nullptr);
            chooseWindow(id, window->page->mainFrame()->url(), false);
        }
    });
    return window->page;
}

QWebPageCustom *QxViewCompanion::windowPage()
{
    // The opener's network identity: its user agent, proxy, cache, cookies
    // and request rules, kept for the window when the opener's view goes.
    QWebPageCustom *page = new QWebPageCustom(this);
    page->takeStateFrom(m_page);
    QxWebView::copyPageSettings(m_page, page);
    QNetworkAccessManager *opener = m_view->m_networkManager;
    QxNetworkAccessManager *network = new QxNetworkAccessManager(page);
    network->takeHostRulesFrom(m_network);
    network->setProxy(opener->proxy());
    QxNetworkSettings::setDiskCacheEnabled(network, network, opener->cache());
    network->setCookieJar(QxSharedCookieJar::sharing(opener));
    page->setNetworkAccessManager(network);
    return page;
}

bool QxViewCompanion::chooseWindow(int id, const QUrl &url, bool hasBody)
{
    const std::shared_ptr<PendingWindow> window = pendingWindows().value(id);
    // A window already chosen for navigates as any page does.
    if (!window)
        return true;
    window->url = url;
    window->hasBody = hasBody;
    const QString address = QxLogging::quotedUrl(url.toString());
    if (window->opener && window->page) {
        window->choosing = true;
        emit window->opener->onNewWindowRequested(window->opener->m_view, id, url.toString(),
                                                  window->page->mainFrame()->frameName(), window->features);
        window->choosing = false;
    }
    pendingWindows().remove(id);
    // A handler may have removed the opener's view.
    const QPointer<QxViewCompanion> opener = window->opener;

    switch (window->choice) {
    case PendingWindow::Adopted:
        return true;
    case PendingWindow::Here:
        // Out of the engine's navigation first.
        if (opener) {
            QMetaObject::invokeMethod(
                    opener, [opener, url] {
                        if (opener->m_page)
                            opener->m_view->nav(url.toString());
                    },
                    Qt::QueuedConnection);
        }
        break;
    case PendingWindow::Refused:
        qCInfo(lcPage, "new window for %s: refused by the host", qUtf8Printable(address));
        break;
    case PendingWindow::Undecided:
        if (opener)
            qCWarning(lcPage, "new window for %s: the onNewWindowRequested handlers chose nothing (adoptWindow, "
                              "openWindowHere or refuseWindow); none opens",
                      qUtf8Printable(address));
        else
            qCInfo(lcPage, "new window for %s: the view that opened it is gone; none opens", qUtf8Printable(address));
        break;
    }
    if (window->page)
        window->page->deleteLater();
    return false;
}

bool QxViewCompanion::adoptWindow(int id)
{
    const std::shared_ptr<PendingWindow> window = choosable("adoptWindow", id);
    if (!window)
        return false;
    if (window->opener == this) {
        qCWarning(lcPage, "adoptWindow(%d): this view's own page opened the window, and stays (openWindowHere "
                          "loads the window's address here); nothing done",
                  id);
        return false;
    }
    if (!m_page) {
        qCWarning(lcPage, "adoptWindow(%d): the view is going away; nothing done", id);
        return false;
    }
    window->choice = PendingWindow::Adopted;
    m_openedWindow = true;
    m_view->adoptPage(window->page);
    return true;
}

bool QxViewCompanion::openWindowHere(int id)
{
    const std::shared_ptr<PendingWindow> window = choosable("openWindowHere", id);
    if (!window)
        return false;
    if (window->opener != this) {
        qCWarning(lcPage, "openWindowHere(%d): another view's page opened the window (call it on that view's "
                          "companion, or adoptWindow here); nothing done",
                  id);
        return false;
    }
    if (window->hasBody) {
        qCWarning(lcPage, "openWindowHere(%d): the window is for a form's data, which a load of its address would not "
                          "send; nothing done",
                  id);
        return false;
    }
    if (window->url.isEmpty() || window->url == QUrl(QStringLiteral("about:blank"))) {
        qCWarning(lcPage, "openWindowHere(%d): the window has no address to load; nothing done", id);
        return false;
    }
    window->choice = PendingWindow::Here;
    return true;
}

void QxViewCompanion::refuseWindow(int id)
{
    if (const std::shared_ptr<PendingWindow> window = choosable("refuseWindow", id))
        window->choice = PendingWindow::Refused;
}

void QxViewCompanion::windowCloseRequested()
{
    const QString address = m_page ? QxLogging::quotedUrl(m_page->mainFrame()->url().toString()) : QString();
    if (!m_openedWindow)
        qCInfo(lcPage, "window.close() from %s: no other page opened this one; the view stays", qUtf8Printable(address));
    else if (!isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onWindowCloseRequested)))
        qCInfo(lcPage, "window.close() from %s: nothing is connected to the companion's onWindowCloseRequested; "
                       "the view stays",
               qUtf8Printable(address));
    else
        emit onWindowCloseRequested(m_view);
}

// --- Permissions -----------------------------------------------------------

void QxViewCompanion::permissionRequested(QWebFrame *frame, QWebPage::Feature feature)
{
    if (!m_page || !m_page->hasFrame(frame))
        return;
    const QString origin = originOf(frame);
    const QString name = featureName(feature);
    // Unheard or unanswered alike, the page waits no longer than the time-out.
    const bool heard = isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onPermissionRequested));
    const int id = nextId();
    QTimer *timeOut = new QTimer(this);
    timeOut->setSingleShot(true);
    connect(timeOut, &QTimer::timeout, this, [this, id, name, origin, heard, timeOut] {
        qCWarning(lcPage, "permission request %d (%s for %s): %s within %d ms; denied", id, qUtf8Printable(name),
                  qUtf8Printable(QxLogging::quotedUrl(origin)),
                  heard ? "no answer" : "nothing is connected to the companion's onPermissionRequested, so no answer",
                  timeOut->interval());
        answer(id, QWebPage::PermissionDeniedByUser);
    });
    timeOut->start(m_permissionTimeout);
    m_permissions.insert(id, Permission { frame, feature, timeOut });
    if (heard)
        emit onPermissionRequested(m_view, id, origin, name);
}

void QxViewCompanion::permissionCanceled(QWebFrame *frame, QWebPage::Feature feature)
{
    for (auto it = m_permissions.begin(); it != m_permissions.end(); ++it) {
        if (it->frame == frame && it->feature == feature) {
            const int id = it.key();
            delete it->timeOut;
            m_permissions.erase(it);
            emit onPermissionCanceled(m_view, id);
            return;
        }
    }
}

bool QxViewCompanion::answer(int id, QWebPage::PermissionPolicy policy)
{
    const auto it = m_permissions.find(id);
    if (it == m_permissions.end())
        return false;
    const Permission request = it.value();
    m_permissions.erase(it);
    request.timeOut->deleteLater();
    // QWebPage::setFeaturePermission uses the frame unchecked.
    if (m_page && m_page->hasFrame(request.frame))
        m_page->setFeaturePermission(request.frame, request.feature, policy);
    return true;
}

void QxViewCompanion::answerPermission(int id, bool granted)
{
    if (!answer(id, granted ? QWebPage::PermissionGrantedByUser : QWebPage::PermissionDeniedByUser))
        qCWarning(lcPage, "answerPermission(%d, %s): no request of this view waits under this id (answered, timed out "
                          "or canceled); nothing done",
                  id, granted ? "true" : "false");
}

void QxViewCompanion::setPermissionTimeout(int milliseconds)
{
    if (milliseconds < 0) {
        qCWarning(lcPage, "setPermissionTimeout(%d): a time-out is not negative; it stays %d ms", milliseconds,
                  m_permissionTimeout);
        return;
    }
    m_permissionTimeout = milliseconds;
}

void QxViewCompanion::deliverNotification(const QString &title, const QString &body, const QUrl &iconUrl,
                                          const QUrl &pageUrl)
{
    bool shown = false;
    // A copy: a handler may remove a view.
    const QList<QxViewCompanion *> all = companions();
    for (QxViewCompanion *companion : all) {
        if (!companions().contains(companion) || !companion->m_page || companion->m_page->mainFrame()->url() != pageUrl)
            continue;
        shown = true;
        if (companion->isSignalConnected(QMetaMethod::fromSignal(&QxViewCompanion::onNotification)))
            emit companion->onNotification(companion->m_view, title, body, iconUrl.toString());
        else
            qCInfo(lcPage, "a notification of %s: nothing is connected to the companion's onNotification; not shown",
                   qUtf8Printable(QxLogging::quotedUrl(pageUrl.toString())));
    }
    if (!shown)
        qCInfo(lcPage, "a notification of %s: no view shows that page (the host page's own, say); not shown",
               qUtf8Printable(QxLogging::quotedUrl(pageUrl.toString())));
}

// --- Prompt ------------------------------------------------------------------

void QxViewCompanion::setHookPrompt(bool isHook, const QVariant &answer)
{
    if (m_page)
        m_page->setHookPrompt(isHook, answer);
}

QString QxViewCompanion::getPromptMsg() const
{
    return m_page ? m_page->getPromptMsg() : QString();
}

// --- Print to PDF --------------------------------------------------------

bool QxViewCompanion::printToPdf(const QString &path, const QVariantMap &options)
{
    QxPdfOptions pdf;
    QString error;
    if (!QxPdfOptions::fromMap(options, &pdf, &error)) {
        qCWarning(lcCapture, "printToPdf(%s): %s; nothing printed", qUtf8Printable(QxLogging::quoted(path)),
                  qUtf8Printable(error));
        return false;
    }
    // The printer says why it cannot start, in the same category.
    return m_page && m_pdf->print(m_page->mainFrame(), path, pdf);
}

void QxViewCompanion::cancelPdf()
{
    m_pdf->cancel();
}
