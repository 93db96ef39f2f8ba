// SPDX-License-Identifier: MIT
#include "PlaygroundHost.h"

#include "PlaygroundLog.h"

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
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

namespace {

QVariantMap refused(const QString &reason)
{
    return QVariantMap { { QStringLiteral("saved"), false }, { QStringLiteral("error"), reason } };
}

} // namespace

PlaygroundHost::PlaygroundHost(QxHostView *hostView)
    : QObject(hostView)
    , m_hostView(hostView)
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
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(imageResult.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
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

bool PlaygroundHost::inspectView(const QString &name)
{
    const QList<QObject *> views = m_hostView->pluginFactory()->createdObjects();
    for (QObject *view : views) {
        if (view->objectName() == name)
            return m_hostView->showInspector(view) != nullptr;
    }
    return false;
}

bool PlaygroundHost::inspectHostPage()
{
    return m_hostView->showInspector() != nullptr;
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
    const QList<QObject *> views = m_hostView->pluginFactory()->createdObjects();
    for (QObject *view : views) {
        if (view->objectName() == name) {
            if (const QWebView *webView = qobject_cast<QWebView *>(view))
                return webView->page()->mainFrame()->requestedUrl().toString();
        }
    }
    return QString();
}

QString PlaygroundHost::storageDirectory(const QString &path) const
{
    const QString directory = QDir(QFileInfo(path).absoluteFilePath()).canonicalPath();
    return !directory.isEmpty() && QWebSettings::offlineWebApplicationCachePath() == directory ? directory : QString();
}
