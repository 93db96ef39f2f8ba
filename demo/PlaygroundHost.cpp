// SPDX-License-Identifier: MIT
#include "PlaygroundHost.h"

#include <QxHostView.h>
#include <network/QxSaveFile.h>

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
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
