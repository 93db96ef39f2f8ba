// SPDX-License-Identifier: MIT
#include "PlaygroundHost.h"

#include "PlaygroundLog.h"
#include "PlaygroundServer.h"

#include <QxHostPluginFactory.h>
#include <QxHostView.h>
#include <QxSaveFile.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QScreen>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkProxy>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebInspector>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

namespace {

QVariantMap refused(const QString &reason)
{
    return QVariantMap { { QStringLiteral("saved"), false }, { QStringLiteral("error"), reason } };
}

} // namespace

PlaygroundHost::PlaygroundHost(QxHostView *hostView, PlaygroundServer *server)
    : QObject(hostView)
    , m_hostView(hostView)
    , m_server(server)
{
    connect(PlaygroundLog::instance(), &PlaygroundLog::linesAdded, this, &PlaygroundHost::logged);
}

PlaygroundHost::~PlaygroundHost()
{
    restoreCursor();
}

QVariantMap PlaygroundHost::savePicture(const QString &imageResult, const QString &path)
{
    if (imageResult.isEmpty())
        return refused(QStringLiteral("there is no picture to save"));
    // The path comes from a text field: a relative one would land wherever
    // the process happens to run.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return refused(QStringLiteral("give the file's absolute path"));
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(imageResult.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &png = decoded.decoded;
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    if (!decoded || !png.startsWith(pngSignature))
        return refused(QStringLiteral("the text is not an image result (base64 PNG)"));

    QxSaveFile file(path);
    if (!file.open() || !file.write(png) || !file.commit())
        return refused(file.errorString());
    return QVariantMap { { QStringLiteral("saved"), true },
                         { QStringLiteral("path"), QDir::cleanPath(path) },
                         { QStringLiteral("bytes"), png.size() } };
}

QString PlaygroundHost::suggestedPicturePath() const
{
    QString directory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (directory.isEmpty() || !QDir(directory).exists())
        directory = QDir::homePath();
    return QDir(directory).filePath(QStringLiteral("qxwebkit-picture.png"));
}

QString PlaygroundHost::suggestedPdfPath() const
{
    QString directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (directory.isEmpty() || !QDir(directory).exists())
        directory = QDir::homePath();
    return QDir(directory).filePath(QStringLiteral("qxwebkit-page.pdf"));
}

QString PlaygroundHost::suggestedDownloadDirectory() const
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !directory.isEmpty() && QDir(directory).exists() ? directory : QDir::homePath();
}

void PlaygroundHost::copyText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void PlaygroundHost::waitCursorUntilIdle()
{
    if (m_waitCursor)
        return;
    m_waitCursor = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(0, this, &PlaygroundHost::restoreCursor);
}

void PlaygroundHost::restoreCursor()
{
    if (!m_waitCursor)
        return;
    m_waitCursor = false;
    QApplication::restoreOverrideCursor();
}

void PlaygroundHost::releaseEmbeddedFocus()
{
    m_hostView->releaseEmbeddedFocus();
}

void PlaygroundHost::repaintNow(int x, int y, int width, int height)
{
    // Only the note's rectangle: the embedded views, widgets of their own,
    // are not painted from inside a script that may be about to call them
    // (QtWebKit was seen to crash now and then when they were).
    m_hostView->repaint(QRect(x, y, width, height));
}

QWebView *PlaygroundHost::viewNamed(const QString &name) const
{
    const QList<QObject *> views = m_hostView->pluginFactory()->createdObjects();
    for (QObject *view : views) {
        if (view->objectName() == name)
            return qobject_cast<QWebView *>(view);
    }
    return nullptr;
}

bool PlaygroundHost::inspectView(const QString &name)
{
    QWebView *view = viewNamed(name);
    QWebInspector *inspector = view ? m_hostView->showInspector(view) : nullptr;
    if (!inspector)
        return false;
    const auto title = [name](const QUrl &url) {
        return QStringLiteral("Web Inspector - view %1 - %2").arg(name, url.toString(QUrl::RemovePassword));
    };
    placeInspector(inspector, title(view->url()));
    // The kit titles it with the page's address at every new one; this comes after.
    if (!inspector->property("playgroundTitled").toBool()) {
        inspector->setProperty("playgroundTitled", true);
        connect(view, &QWebView::urlChanged, inspector, [this, inspector, title](const QUrl &url) {
            if (inspector->window() != m_hostView->window())
                inspector->window()->setWindowTitle(title(url));
        });
    }
    return true;
}

bool PlaygroundHost::inspectHostPage()
{
    QWebInspector *inspector = m_hostView->showInspector();
    if (!inspector)
        return false;
    placeInspector(inspector, QStringLiteral("Web Inspector - the playground's host page"));
    return true;
}

void PlaygroundHost::placeInspector(QWidget *inspector, const QString &title)
{
    QWidget *window = inspector->window();
    // Docked in the host's own window, it is placed and titled there.
    if (window == m_hostView->window())
        return;
    window->setWindowTitle(title);
    // Beside the playground, on the side with the most room, so that it
    // hides neither the views nor the console; over the window's left part
    // (the views) only on a screen with no room beside it.
    const QRect frame = m_hostView->window()->frameGeometry();
    QScreen *screen = m_hostView->window()->screen();
    const QRect free = screen ? screen->availableGeometry() : frame;
    const int right = free.right() - frame.right();
    const int left = frame.left() - free.left();
    const int below = free.bottom() - frame.bottom();
    QRect place;
    if (qMax(right, left) >= 480) {
        const int width = qMin(900, qMax(right, left));
        place = right >= left ? QRect(frame.right() + 1, frame.top(), width, frame.height())
                              : QRect(frame.left() - width, frame.top(), width, frame.height());
    } else if (below >= 300) {
        place = QRect(frame.left(), frame.bottom() + 1, frame.width(), qMin(500, below));
    } else {
        place = QRect(frame.left(), frame.top(), frame.width() / 2, frame.height());
    }
    place = place.intersected(free.isEmpty() ? place : free);
    // move() places the frame, the window manager's decoration included.
    window->resize(place.size());
    window->move(place.topLeft());
}

QString PlaygroundHost::serverUrl() const
{
    return m_server->url().toString();
}

QVariantList PlaygroundHost::serverPages() const
{
    return PlaygroundServer::pages();
}

QVariantMap PlaygroundHost::viewState(const QString &name) const
{
    QWebView *view = viewNamed(name);
    if (!view)
        return QVariantMap();
    QWebSettings *settings = view->page()->settings();
    QNetworkAccessManager *network = view->page()->networkAccessManager();
    const QNetworkProxy proxy = network->proxy();
    QString proxyText = QStringLiteral("none");
    if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy) {
        proxyText = (proxy.type() == QNetworkProxy::HttpProxy ? QStringLiteral("HTTP ") : QStringLiteral("SOCKS5 "))
                    + (proxy.user().isEmpty() ? QString() : proxy.user() + (proxy.password().isEmpty() ? QString() : QStringLiteral(":***")) + QLatin1Char('@'))
                    + proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
    }
    const auto *cache = qobject_cast<QNetworkDiskCache *>(network->cache());
    return QVariantMap {
        { QStringLiteral("localStorage"), settings->testAttribute(QWebSettings::LocalStorageEnabled) },
        // Fixed for a page when it is made: the process's path at that time.
        { QStringLiteral("storagePath"), settings->localStoragePath() },
        // Where a page without a path of its own keeps it: one for the whole process.
        { QStringLiteral("processStoragePath"), QWebSettings::globalSettings()->localStoragePath() },
        // The directory setStoragePath gave, which holds that one.
        { QStringLiteral("storageDirectory"), QWebSettings::offlineWebApplicationCachePath() },
        { QStringLiteral("offlineStorage"), settings->testAttribute(QWebSettings::OfflineStorageDatabaseEnabled)
                                                    ? QWebSettings::offlineStoragePath()
                                                    : QString() },
        { QStringLiteral("images"), settings->testAttribute(QWebSettings::AutoLoadImages) },
        { QStringLiteral("javascript"), settings->testAttribute(QWebSettings::JavascriptEnabled) },
        { QStringLiteral("plugins"), settings->testAttribute(QWebSettings::PluginsEnabled) },
        { QStringLiteral("proxy"), proxyText },
        { QStringLiteral("diskCache"), cache != nullptr },
        { QStringLiteral("diskCacheDirectory"), cache ? cache->cacheDirectory() : QString() },
        { QStringLiteral("diskCacheBytes"), cache ? double(cache->maximumCacheSize()) : 0.0 },
    };
}

double PlaygroundHost::logMark() const
{
    return double(PlaygroundLog::instance()->mark());
}

QVariantList PlaygroundHost::logSince(double serial) const
{
    return PlaygroundLog::instance()->linesSince(qint64(serial));
}

QString PlaygroundHost::requestedUrl(const QString &name) const
{
    const QWebView *view = viewNamed(name);
    return view ? view->page()->mainFrame()->requestedUrl().toString() : QString();
}

QString PlaygroundHost::storageDirectory(const QString &path) const
{
    const QString directory = QDir(QFileInfo(path).absoluteFilePath()).canonicalPath();
    return !directory.isEmpty() && QWebSettings::offlineWebApplicationCachePath() == directory ? directory : QString();
}
