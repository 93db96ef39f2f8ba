// SPDX-License-Identifier: MIT
#include "QxViewCompanion.h"

#include "QWebPageCustom.h"
#include "QxCallBackEvent.h"
#include "QxConsoleBridge.h"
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
    enum Choice { Undecided, Adopted, Here, Refused };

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
                          "onNewWindowRequested, once); nothing done", call, id);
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
    , m_windowOpen(new QxWindowOpenBridge([this] { return listensForWindows(); }, this))
    , m_openedWindow(false)
    , m_permissionTimeout(defaultPermissionTimeout)
{
    setObjectName(QStringLiteral(QxViewCompanion_objectName));
    companions().append(this);
    QxNotificationPresenter::install(&QxViewCompanion::deliverNotification);
    connect(m_console, &QxConsoleBridge::message, this, [this](const QString &level, const QString &text,
                                                               const QString &source, int line) {
        emit onConsoleMessage(m_view, level, text, source, line);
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
    // The opener's network identity: its user agent, proxy, cache and
    // cookies, kept for the window when the opener's view goes.
    QWebPageCustom *page = new QWebPageCustom(this);
    page->takeStateFrom(m_page);
    QxWebView::copyPageSettings(m_page, page);
    QNetworkAccessManager *opener = m_view->m_networkManager;
    QxNetworkAccessManager *network = new QxNetworkAccessManager(page);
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
            QMetaObject::invokeMethod(opener, [opener, url] {
                if (opener->m_page)
                    opener->m_view->nav(url.toString());
            }, Qt::QueuedConnection);
        }
        break;
    case PendingWindow::Refused:
        qCInfo(lcPage, "new window for %s: refused by the host", qUtf8Printable(address));
        break;
    case PendingWindow::Undecided:
        if (opener)
            qCWarning(lcPage, "new window for %s: the onNewWindowRequested handlers chose nothing (adoptWindow, "
                              "openWindowHere or refuseWindow); none opens", qUtf8Printable(address));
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
                          "loads the window's address here); nothing done", id);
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
                          "companion, or adoptWindow here); nothing done", id);
        return false;
    }
    if (window->hasBody) {
        qCWarning(lcPage, "openWindowHere(%d): the window is for a form's data, which a load of its address would not "
                          "send; nothing done", id);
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
                       "the view stays", qUtf8Printable(address));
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
                          "or canceled); nothing done", id, granted ? "true" : "false");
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
