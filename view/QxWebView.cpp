// SPDX-License-Identifier: MIT
#include "QxWebView.h"

#include "InvokeMe.h"
#include "QxViewRules.h"
#include <QxPageCapture.h>
#include "QCustomCookieJar.h"
#include "QxCookieOperations.h"
#include <QxLogging.h>
#include <QxSaveFile.h>
#include "QxBoundedReply.h"
#include "QxNetworkAccessManager.h"
#include "QxNetworkSettings.h"
#include "QxSharedCookieJar.h"
#include "QWebPageCustom.h"
#include "QxCallBackEvent.h"
#include "QxViewCompanion.h"
#include "QxWebPluginFactory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>

namespace {

// The attributes a view sets on its page; a renewed page takes their values
// from the page it replaces.
const QWebSettings::WebAttribute enabledAttributes[] = {
    QWebSettings::DnsPrefetchEnabled,
    QWebSettings::AutoLoadImages,
    QWebSettings::ImagesEnabled,
    QWebSettings::JavascriptEnabled,
    QWebSettings::JavaEnabled,
    QWebSettings::PluginsEnabled,
    QWebSettings::JavascriptCanOpenWindows,
    QWebSettings::JavascriptCanCloseWindows,
    QWebSettings::JavascriptCanAccessClipboard,
    QWebSettings::OfflineStorageDatabaseEnabled,
    QWebSettings::OfflineWebApplicationCacheEnabled,
    QWebSettings::LocalStorageEnabled,
    QWebSettings::LocalContentCanAccessRemoteUrls,
    QWebSettings::LocalContentCanAccessFileUrls,
};

// QWebFrame::load takes a body whole, in memory: a form's data moved into a
// new page is held whole meanwhile.
const qint64 movedBodyLimit = qint64(64) << 20;

// The data of a request of the page's, whole. The device is one of
// QtWebKit's, built without type information, which the sanitizer's check
// of a call's type cannot read.
__attribute__((no_sanitize("vptr")))
QByteArray
readWhole(QIODevice *device)
{
    return device ? device->readAll() : QByteArray();
}

// The cookie slots act only on a view given a cookie file.
bool hasJar(QCustomCookieJar *jar, const char *call, const char *outcome)
{
    if (!jar)
        qCWarning(lcCookies, "%s: no cookie file yet (call setCookiePath first); %s", call, outcome);
    return jar;
}

} // namespace

QxWebView::QxWebView()
    : QWebView(nullptr)
    , m_mainFrame(nullptr)
    , m_page(nullptr)
    , m_networkManager(nullptr)
    , m_cookieJar(nullptr)
    , m_loadingOverlay(this)
    , m_clickedFrame(nullptr)
    , m_deletePending(false)
    , m_pageRenewPending(false)
    , m_loadAnnounced(false)
    , m_loadStarts(0)
    , m_companion(new QxViewCompanion(this))
{
    setWindowFlags(Qt::SubWindow | Qt::WindowStaysOnBottomHint);
    setMouseTracking(true);

    m_jsObjectName = QString::fromLatin1("InvokeMe");
    m_uninstScript = QString::fromLatin1("if(InvokeMe)delete InvokeMe;");
    m_initialUrl = QString::fromLatin1("about:blank");

    installPage(new QWebPageCustom(this));

    QWebSettings *webSettings = settings();
    for (QWebSettings::WebAttribute attribute : enabledAttributes)
        webSettings->setAttribute(attribute, true);

    setAttribute(Qt::WA_AcceptTouchEvents, true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents, true);

    m_invokeMe = new InvokeMe(this, nullptr);

    m_relays = {
        connect(this, &QWebView::linkClicked, this, &QxWebView::linkClickedEvent),
        connect(this, &QWebView::statusBarMessage, this, &QxWebView::statusBarMessageEvent),
        connect(this, &QWebView::titleChanged, this, &QxWebView::titleChangedEvent),
        connect(this, &QWebView::urlChanged, this, &QxWebView::urlChangedEvent),
        connect(this, &QWebView::loadStarted, this, &QxWebView::loadStartedEvent),
        connect(this, &QWebView::loadProgress, this, &QxWebView::loadProgressEvent),
        connect(this, &QWebView::loadFinished, this, &QxWebView::loadFinishedEvent),
        connect(this, &QWebView::iconChanged, this, &QxWebView::iconChangedEvent),
    };
    // featurePermissionRequested is left unconnected on purpose: the view
    // answers no permission request of an embedded page by itself.

    setAttribute(Qt::WA_DeleteOnClose, true);

    m_networkManager = new QxNetworkAccessManager(m_page);
    m_page->setNetworkAccessManager(m_networkManager);
    m_networkManager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    disableDiskCache(false);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    m_networkManager->setNetworkAccessible(QNetworkAccessManager::Accessible);
    QT_WARNING_POP
    connectNetwork();

    setUrl(QUrl(m_initialUrl, QUrl::TolerantMode));
}

QxWebView::~QxWebView()
{
    // The page goes after this part of the view: what it still asks for as
    // it goes (an unload handler's request) must not come here.
    static_cast<QxNetworkAccessManager *>(m_networkManager)->setRequestTaker(nullptr);
    m_page->setMainFrameNavigationHandler(nullptr);
    // QWidget's destructor, after this one, deletes the page and its network
    // manager; what they and QWebView emit on the way must not reach the
    // relay slots of a view that is gone. Only the view's own relays go: a
    // host's connection to the view, the view itself its receiver or not,
    // hears the view to its end (destroyed above all).
    for (const QMetaObject::Connection &relay : qAsConst(m_relays))
        disconnect(relay);
    m_mainFrame->disconnect(this);
    m_page->disconnect(this);
    m_networkManager->disconnect(this);
    m_companion->attachPage(nullptr, m_page);
    if (m_invokeMe)
        delete m_invokeMe.data();
}

void QxWebView::installPage(QWebPageCustom *page)
{
    QWebPageCustom *const previous = m_page;
    setPage(page);
    m_page = page;
    m_pageLocalStoragePath = QWebSettings::globalSettings()->localStoragePath();

    // The page does not take ownership of its plug-in factory; parenting it
    // to the page keeps it alive exactly as long as the page.
    QxWebPluginFactory *pluginFactory = new QxWebPluginFactory(m_page);
    pluginFactory->setParent(m_page);
    m_page->setPluginFactory(pluginFactory);

    m_page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    m_mainFrame = m_page->mainFrame();
    // Content the view cannot show goes to the companion, as a download.
    m_page->setForwardUnsupportedContent(true);

    connect(m_mainFrame, &QWebFrame::javaScriptWindowObjectCleared, this, &QxWebView::javaScriptWindowObjectCleared);
    connect(m_page, &QWebPageCustom::onAlert, this, &QxWebView::slAlertEvent);
    connect(m_page, &QWebPageCustom::onConfirm, this, &QxWebView::slConfirmEvent);
    connect(m_page, &QWebPageCustom::onChooseFile, this, &QxWebView::slChooseFileEvent);
    m_page->setModalLoopsEndedHandler([this] { modalLoopsEnded(); });
    m_page->setMainFrameNavigationHandler([this](const QNetworkRequest &request, QWebPage::NavigationType type) {
        return moveNavigation(request, type);
    });
    m_companion->attachPage(page, previous);
}

void QxWebView::renewPageIfPending()
{
    if (!m_pageRenewPending)
        return;
    m_pageRenewPending = false;

    QWebPageCustom *old = m_page;
    QWebPageCustom *page = new QWebPageCustom(this);
    page->takeStateFrom(old);
    copyPageSettings(old, page);
    // The network side (cookie jar, cache, proxy, the finished connection)
    // stays as it is.
    m_networkManager->setParent(page);
    page->setNetworkAccessManager(m_networkManager);
    retirePage(old);
    installPage(page);
}

void QxWebView::adoptPage(QWebPageCustom *page)
{
    QWebPageCustom *old = m_page;
    // What the host set on this view, with the user agent the page was made with.
    const QString agent = page->userAgent();
    page->takeStateFrom(old);
    page->setUserAgent(agent);
    copyPageSettings(old, page);
    page->setParent(this);
    // The page keeps the network it was made with; this view's goes with
    // the page it had.
    QxNetworkAccessManager *network = static_cast<QxNetworkAccessManager *>(m_networkManager);
    network->setRequestTaker(nullptr);
    network->disconnect(this);
    // What the host set on this view holds for the window it now shows.
    static_cast<QxNetworkAccessManager *>(page->networkAccessManager())->takeHostRulesFrom(network);
    m_networkManager = page->networkAccessManager();
    m_cookieJar = qobject_cast<QCustomCookieJar *>(QxSharedCookieJar::cookiesOf(m_networkManager));
    connectNetwork();
    retirePage(old);
    installPage(page);
}

void QxWebView::copyPageSettings(QWebPage *from, QWebPage *to)
{
    for (QWebSettings::WebAttribute attribute : enabledAttributes)
        to->settings()->setAttribute(attribute, from->settings()->testAttribute(attribute));
}

void QxWebView::retirePage(QWebPageCustom *old)
{
    // QWebView deletes a page of its own at once, but this may run from a
    // handler while the old page is still inside its script or a dialog, or
    // inside its request to the network.
    old->disconnect(this);
    old->setMainFrameNavigationHandler(nullptr);
    old->setParent(nullptr);
    if (old->isInModalLoop())
        old->setModalLoopsEndedHandler([old] { old->deleteLater(); });
    else
        old->deleteLater();
    m_clickedElement = QWebElement();
    m_clickedFrame = nullptr;
}

void QxWebView::connectNetwork()
{
    static_cast<QxNetworkAccessManager *>(m_networkManager)->setRequestTaker([this](QNetworkAccessManager::Operation op, const QNetworkRequest &request, QIODevice *outgoingData) {
        return takeRequest(op, request, outgoingData);
    });
    connect(m_networkManager, &QNetworkAccessManager::finished, this, &QxWebView::finished);
    m_companion->attachNetwork(static_cast<QxNetworkAccessManager *>(m_networkManager));
}

bool QxWebView::moveNavigation(const QNetworkRequest &request, QWebPage::NavigationType type)
{
    if (!m_pageRenewPending)
        return false;
    // A form's data is not in the request, and a load of type Other may be
    // QWebView's setHtml or setContent, offered as a load of its base URL
    // with the content left out. The page goes on with these; when it asks
    // the network for the document, takeRequest hands it to a new page.
    if (type == QWebPage::NavigationTypeOther || request.hasRawHeader("Content-Type")) {
        m_handOver = HandOver { m_mainFrame, request.url(), false };
        return false;
    }
    // A form that sends with GET, back, forward and reload are loaded again in
    // the page that has the new storage once the old page is out of the
    // navigation it is in, unless a load of the view's own has come first.
    QNetworkRequest load(request.url());
    if (request.hasRawHeader("Referer"))
        load.setRawHeader("Referer", request.rawHeader("Referer"));
    const QPointer<QWebPageCustom> from = m_page;
    QMetaObject::invokeMethod(
            this, [this, load, from] {
                if (m_page != from)
                    return;
                renewPageIfPending();
                m_mainFrame->load(load);
            },
            Qt::QueuedConnection);
    return true;
}

bool QxWebView::takeRequest(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (!m_handOver.frame || request.originatingObject() != m_handOver.frame || request.url() != m_handOver.url)
        return false;
    const HandOver handOver = m_handOver;
    m_handOver = HandOver();
    // A load of the view's own took the view into a new page meanwhile: the
    // page's navigation ends unsent, as one that a later load overtakes.
    if (handOver.frame != m_mainFrame)
        return true;
    const QVariant length = request.header(QNetworkRequest::ContentLengthHeader);
    if (outgoingData && (!length.isValid() || length.toLongLong() > movedBodyLimit)) {
        qCWarning(lcStorage, "setStoragePath: a form's data for %s (%s bytes) is more than the %lld bytes a load moved "
                             "to the new storage may carry; it is sent from the page it came from, which keeps the earlier storage",
                  qUtf8Printable(QxLogging::quotedUrl(handOver.url.toString())),
                  qUtf8Printable(length.isValid() ? QString::number(length.toLongLong()) : QStringLiteral("an unknown number of")),
                  movedBodyLimit);
        return false;
    }
    const QByteArray body = readWhole(outgoingData);
    // The request as the page made it: method, headers, cache control.
    QNetworkRequest load = request;
    load.setOriginatingObject(nullptr);
    load.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
    renewPageIfPending();
    m_loadAnnounced = handOver.announced;
    const QPointer<QWebPageCustom> into = m_page;
    const unsigned starts = m_loadStarts;
    QMetaObject::invokeMethod(
            this, [this, into, starts, load, op, body] {
                // Unless a load of the view's own has started in the new page first.
                if (m_page != into || m_loadStarts != starts) {
                    m_loadAnnounced = false;
                    return;
                }
                m_mainFrame->load(load, op, body);
            },
            Qt::QueuedConnection);
    return true;
}

// --- Page events ---------------------------------------------------------

void QxWebView::loadStartedEvent()
{
    ++m_loadStarts;
    // The page left behind announced the load its successor makes.
    if (m_loadAnnounced) {
        m_loadAnnounced = false;
        return;
    }
    if (m_handOver.frame == m_mainFrame)
        m_handOver.announced = true;
    m_loadingOverlay.loadStarted();
    emit onLoadStarted(this);
}

void QxWebView::loadProgressEvent(int progress)
{
    emit onLoadProgress(this, progress);
}

void QxWebView::loadFinishedEvent(bool ok)
{
    m_loadingOverlay.loadFinished();
    emit onLoadFinished(this, ok);
}

void QxWebView::titleChangedEvent(const QString &title)
{
    emit onTitleChanged(this, title);
}

void QxWebView::statusBarMessageEvent(const QString &text)
{
    emit onStatusBarMessage(this, text);
}

void QxWebView::linkClickedEvent(const QUrl &url)
{
    emit onLinkClicked(this, url);
}

void QxWebView::iconChangedEvent()
{
    QString result;
    const QIcon currentIcon = icon();
    if (!currentIcon.isNull())
        result = QxPageCapture::imageResult(currentIcon.pixmap(16, 16, QIcon::Normal, QIcon::Off).toImage());
    emit onIconChanged(this, result);
}

void QxWebView::urlChangedEvent(const QUrl &url)
{
    // The main frame shows a document the network was not asked for
    // (QWebView's setHtml or setContent, about:blank): it stays in this page.
    if (m_handOver.frame == m_mainFrame)
        m_handOver = HandOver();
    emit onUrlChanged(this, url);
}

void QxWebView::finished(QNetworkReply *reply)
{
    if (!reply)
        return;
    const QString urlText = reply->url().url();
    int statusCode = 0;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        statusCode = status.toInt();
    emit onFinished(this, urlText, statusCode, reply->errorString());
}

void QxWebView::javaScriptWindowObjectCleared()
{
    injectIntoMainFrame();
}

void QxWebView::featurePermissionRequested(QWebFrame *frame, QWebPage::Feature feature)
{
    // QWebPage::setFeaturePermission dereferences the frame unchecked.
    if (!m_page->hasFrame(frame))
        return;
    m_page->setFeaturePermission(frame, feature, QWebPage::PermissionGrantedByUser);
}

void QxWebView::slAlertEvent(QWebFrame *frame, QxCallBackEvent *callback, const QString &msg)
{
    Q_UNUSED(frame)
    callback->message(msg);
    emit onAlert(this, callback, msg);
}

void QxWebView::slConfirmEvent(QWebFrame *frame, QxCallBackEvent *callback, const QString &msg)
{
    Q_UNUSED(frame)
    callback->message(msg);
    emit onConfirm(this, callback, msg);
}

void QxWebView::slChooseFileEvent(QWebFrame *frame, QxCallBackEvent *callback, const QString &oldFile)
{
    Q_UNUSED(frame)
    callback->message(oldFile);
    emit onChooseFile(this, callback, oldFile);
}

// --- Navigation and content ----------------------------------------------

QString QxWebView::resolveUrl(const char *call, const QString &location) const
{
    const QString target = QxViewRules::resolveUrl(location, QCoreApplication::applicationDirPath());
    if (target.isEmpty()) {
        if (location.size() > QxViewRules::maxLocationLength)
            qCWarning(lcView, "%s(%s): longer than the %d characters a location may have; nothing loaded",
                      call, qUtf8Printable(QxLogging::quotedUrl(location)), QxViewRules::maxLocationLength);
        else
            qCWarning(lcView, "%s(%s): the location is empty or only white space; nothing loaded", call, qUtf8Printable(QxLogging::quotedUrl(location)));
        return QString();
    }
    // QtWebKit reads a local file on the GUI thread: a FIFO would hold it
    // for good, a device such as /dev/zero would never end.
    const QUrl url(target, QUrl::TolerantMode);
    if (url.isLocalFile()) {
        const QString file = url.toLocalFile();
        if (!QxSaveFile::isReadableSource(file) && !QFileInfo(file).isDir()) {
            qCWarning(lcView, "%s(%s): neither a regular file nor a directory (a FIFO or a device is read for ever); nothing loaded",
                      call, qUtf8Printable(QxLogging::quotedUrl(location)));
            return QString();
        }
    }
    return target;
}

void QxWebView::nav(const QString &strUrl)
{
    const QString target = resolveUrl("nav", strUrl);
    if (target.isEmpty())
        return;
    renewPageIfPending();
    setUrl(QUrl(target, QUrl::TolerantMode));
}

void QxWebView::mousePressEvent(QMouseEvent *event)
{
    m_clickedFrame = m_page->frameAt(event->pos());
    if (m_clickedFrame) {
        const QWebHitTestResult hit = m_clickedFrame->hitTestContent(event->pos());
        if (!hit.isNull())
            m_clickedElement = hit.element();
    }
    QWebView::mousePressEvent(event);
}

void QxWebView::autoNav(const QString &strUrl)
{
    const QString target = resolveUrl("autoNav", strUrl);
    if (target.isEmpty())
        return;

    while (!m_clickedElement.isNull() && m_clickedElement.tagName().toLower() != QLatin1String("a"))
        m_clickedElement = m_clickedElement.parent();

    if (!m_clickedElement.isNull()) {
        const QString frameName = m_clickedElement.attribute(QStringLiteral("target"));
        const bool loadsIntoView = frameName.isEmpty()
                                   || frameName == QLatin1String("_blank") || frameName == QLatin1String("_self")
                                   || frameName == QLatin1String("_parent") || frameName == QLatin1String("_top");
        if (!loadsIntoView) {
            const QString name = QxViewRules::cssStringContent(frameName);
            const QString selector = QLatin1String("frame[name='") + name
                                     + QLatin1String("'],iframe[name='") + name + QLatin1String("']");
            QWebElement found;
            if (m_clickedFrame && !m_page->hasFrame(m_clickedFrame))
                m_clickedFrame = nullptr;
            if (m_clickedFrame) {
                found = m_clickedFrame->documentElement().findFirst(selector);
                while (found.isNull() && m_clickedFrame) {
                    m_clickedFrame = m_clickedFrame->parentFrame();
                    if (!m_clickedFrame)
                        break;
                    const QWebElement document = m_clickedFrame->documentElement();
                    if (!document.isNull())
                        found = document.findFirst(selector);
                }
            }
            if (!found.isNull())
                found.setAttribute(QStringLiteral("src"), target);
            else
                qCWarning(lcView, "autoNav(%s): the pressed link's target names no frame (%s) of its page; nothing loaded",
                          qUtf8Printable(QxLogging::quotedUrl(strUrl)), qUtf8Printable(QxLogging::quoted(frameName)));
            return;
        }
    }

    renewPageIfPending();
    setUrl(QUrl(target, QUrl::TolerantMode));
}

QString QxWebView::html(const QVariant &content, const QString &url)
{
    QString result(QLatin1String(""));
    if (content.type() == QVariant::String) {
        const QUrl baseUrl = url.isEmpty() ? QUrl() : QUrl(url, QUrl::TolerantMode);
        renewPageIfPending();
        setHtml(content.toString(), baseUrl);
    } else if (m_mainFrame) {
        result = m_mainFrame->toHtml();
    }
    return result;
}

QVariant QxWebView::eval(const QVariant &code)
{
    if (!settings()->testAttribute(QWebSettings::JavascriptEnabled))
        qCWarning(lcView, "eval(%s): JavaScript is switched off in this view (disableJavascript); nothing ran",
                  qUtf8Printable(QxLogging::script(code.toString())));
    if (m_mainFrame)
        return m_mainFrame->evaluateJavaScript(code.toString());
    return QVariant(0);
}

// --- Script bridge ---------------------------------------------------------

void QxWebView::injectIntoMainFrame()
{
    QWebFrame *frame = m_page->mainFrame();
    if (!frame)
        return;
    m_page->runInjectedScripts(frame);
    if (m_invokeMe)
        frame->addToJavaScriptWindowObject(m_jsObjectName, m_invokeMe.data(), QWebFrame::QtOwnership);
}

void QxWebView::postMessage(const QVariant &cmd, const QVariant &message)
{
    emit onMessage(this, cmd, message);
}

void QxWebView::setupJsAPIObject()
{
    if (m_invokeMe)
        return;
    m_invokeMe = new InvokeMe(this, nullptr);
    injectIntoMainFrame();
}

void QxWebView::uninstJsAPIObject()
{
    if (m_invokeMe)
        delete m_invokeMe.data();
    m_invokeMe = nullptr;
    if (m_mainFrame)
        m_mainFrame->evaluateJavaScript(m_uninstScript);
}

void QxWebView::insertScript(const QString &key, const QString &script)
{
    m_page->insertScript(key, script);
}

void QxWebView::removeScript(const QString &key)
{
    m_page->removeScript(key);
}

void QxWebView::clearScript()
{
    m_page->clearScript();
}

// --- Page customisation and dialogs ---------------------------------------

void QxWebView::setUserAgent(const QString &userAgent)
{
    m_page->setUserAgent(userAgent);
}

void QxWebView::setHookAlert(bool isHook)
{
    m_page->setHookAlert(isHook);
}

QString QxWebView::getAlertMsg()
{
    return m_page->getAlertMsg();
}

void QxWebView::setHookConfirm(bool isHook)
{
    m_page->setHookConfirm(isHook);
}

void QxWebView::setConfirmReturn(bool result, const QString &msg)
{
    m_page->setConfirmReturn(result, msg);
}

QString QxWebView::getConfirmMsg()
{
    return m_page->getConfirmMsg();
}

void QxWebView::setHookChooseFile(bool isHook, const QString &filePath)
{
    m_page->setHookChooseFile(isHook, filePath);
}

// --- Cookies ----------------------------------------------------------------

void QxWebView::setCookiePath(const QString &cookiePath)
{
    QxCookieOperations::checkCookiePath(cookiePath);
    QCustomCookieJar *jar = new QCustomCookieJar(cookiePath, this);
    m_cookieJar = jar;
    m_networkManager->setCookieJar(jar);
    jar->loadCookies();
}

QString QxWebView::getCookie(const QString &name, const QString &domain)
{
    if (!hasJar(m_cookieJar, "getCookie", "the result is empty"))
        return QString(QLatin1String(""));
    return QxCookieOperations::getCookie(m_cookieJar, url(), name, domain);
}

void QxWebView::setCookie(const QString &key, const QString &vaule, const QString &domain)
{
    if (hasJar(m_cookieJar, "setCookie", "nothing stored"))
        QxCookieOperations::setCookie(m_cookieJar, url(), key, vaule, domain);
}

void QxWebView::setCookieString(const QString &cookieString, const QString &domain)
{
    if (hasJar(m_cookieJar, "setCookieString", "nothing stored"))
        QxCookieOperations::setCookieString(m_cookieJar, url(), cookieString, domain);
}

void QxWebView::deleteCookie(const QString &name, const QString &domain)
{
    if (hasJar(m_cookieJar, "deleteCookie", "nothing deleted"))
        QxCookieOperations::deleteCookie(m_cookieJar, url(), name, domain);
}

void QxWebView::clearCookie(const QString &domain)
{
    if (hasJar(m_cookieJar, "clearCookie", "nothing deleted"))
        QxCookieOperations::clearCookie(m_cookieJar, url(), domain);
}

// --- Network, cache, storage and content switches --------------------------

void QxWebView::clearMemory()
{
    QWebSettings::clearIconDatabase();
    QWebSettings::clearMemoryCaches();
}

void QxWebView::disableImage(bool disable)
{
    // Not loading them is not enough: a picture another view loaded is in
    // QtWebKit's memory cache, for the whole process, and would be shown.
    settings()->setAttribute(QWebSettings::AutoLoadImages, !disable);
    settings()->setAttribute(QWebSettings::ImagesEnabled, !disable);
}

void QxWebView::disablePlugin(bool disable)
{
    settings()->setAttribute(QWebSettings::PluginsEnabled, !disable);
}

void QxWebView::disableJavascript(bool disable)
{
    QWebSettings *webSettings = settings();
    webSettings->setAttribute(QWebSettings::JavascriptEnabled, !disable);
    webSettings->setAttribute(QWebSettings::JavaEnabled, !disable);
    webSettings->setAttribute(QWebSettings::JavascriptCanOpenWindows, !disable);
    webSettings->setAttribute(QWebSettings::JavascriptCanCloseWindows, !disable);
    webSettings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, !disable);
}

void QxWebView::disableDiskCache(bool disable)
{
    QxNetworkSettings::setDiskCacheEnabled(static_cast<QxNetworkAccessManager *>(m_networkManager), this, !disable);
}

bool QxWebView::saveAsCache(const QString &url, const QString &fileName)
{
    return QxNetworkSettings::saveCachedBody(m_networkManager->cache(), url, fileName);
}

void QxWebView::setStoragePath(const QString &storagePath)
{
    const bool enable = !storagePath.isEmpty();
    // QtWebKit's stores open nothing under a relative directory: it is taken
    // from the working directory, as the cookie path is.
    QString directory = enable ? QFileInfo(storagePath).absoluteFilePath() : QString();
    // Where no directory can be, QtWebKit would keep nothing and leave a
    // page's Web SQL transactions unfinished for ever.
    if (enable && !QDir().mkpath(directory)) {
        qCWarning(lcStorage, "setStoragePath(%s): no directory can be made there; the storage stays where it was",
                  qUtf8Printable(QxLogging::quoted(storagePath)));
        return;
    }
    // One name for one directory, however it is spelled: the page is renewed
    // only when the storage really moves.
    if (enable)
        directory = QDir(directory).canonicalPath();
    QWebSettings *webSettings = settings();
    webSettings->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, enable);
    webSettings->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, enable);
    webSettings->setAttribute(QWebSettings::LocalStorageEnabled, enable);
    QWebSettings::enablePersistentStorage(directory);
    // QtWebKit fixes a page's local storage location when it makes the page:
    // the view's next load goes into a new page that has the new location.
    if (enable && QWebSettings::globalSettings()->localStoragePath() != m_pageLocalStoragePath)
        m_pageRenewPending = true;
}

void QxWebView::noProxy()
{
    m_networkManager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void QxWebView::httpProxy(const QString &proxyip, int port)
{
    m_networkManager->setProxy(QxNetworkSettings::httpProxy(proxyip, port));
}

void QxWebView::socks5Proxy(const QString &hostName, int port, const QString &username, const QString &password)
{
    m_networkManager->setProxy(QxNetworkSettings::socks5Proxy(hostName, port, username, password));
}

// --- Capture and presentation ----------------------------------------------

QString QxWebView::screenshot(int x, int y, int width, int height)
{
    return QxPageCapture::screenshot(m_page, x, y, width, height);
}

QString QxWebView::elementshot(const QString &selectorQuery, int x, int y, int width, int height)
{
    return QxPageCapture::elementshot(m_page, selectorQuery, x, y, width, height);
}

QString QxWebView::elementgrab(int x, int y)
{
    return QxPageCapture::elementgrab(m_page, x, y);
}

void QxWebView::setLoadingVisible(bool visible, const QString &path, int width, int height)
{
    m_loadingOverlay.set(visible, path, width, height);
}

void QxWebView::printPreview()
{
    QPrinter printer(QPrinter::ScreenResolution);
    // On the heap and owned by the view: a view torn down while the preview
    // is open takes the dialog with it, and the dialog's loop returns.
    QPrintPreviewDialog *dialog = new QPrintPreviewDialog(&printer, this, Qt::WindowFlags());
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, &QWebView::print);
    m_page->execModal(dialog);
}

bool QxWebView::event(QEvent *event)
{
    // QtWebKit lets go of a removed view with deleteLater. Inside one of the
    // view's dialogs, QtWebKit's callers up the stack still use the page, so
    // the view waits, hidden, until the last dialog has returned.
    if (event->type() == QEvent::DeferredDelete && m_page->isInModalLoop()) {
        m_deletePending = true;
        hide();
        m_page->tearDown();
        return true;
    }
    // A context menu event the view leaves goes on to its parent: in a host
    // that is the host page's view, whose menu acts on the host page (its
    // "Reload" ends every embedded view). Whatever the policy, it stops here.
    if (event->type() == QEvent::ContextMenu) {
        QWebView::event(event);
        event->accept();
        return true;
    }
    return QWebView::event(event);
}

void QxWebView::closeEvent(QCloseEvent *event)
{
    // QtWebKit owns an embedded view and goes on using it after a close; only
    // a top-level view deletes itself when closed, an embedded one hides.
    setAttribute(Qt::WA_DeleteOnClose, isWindow());
    QWebView::closeEvent(event);
}

void QxWebView::modalLoopsEnded()
{
    if (m_deletePending)
        deleteLater();
}
