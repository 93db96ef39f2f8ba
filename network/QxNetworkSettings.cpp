// SPDX-License-Identifier: MIT
#include "QxNetworkSettings.h"

#include "QxInflater.h"
#include <QxLogging.h>
#include "QxNetworkAccessManager.h"
#include "QxReplyLimits.h"
#include <QxSaveFile.h>

#include <QtCore/QFileInfo>
#include <QtCore/QScopedPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>

namespace {

// The proxy is installed as given; a host developer still learns why it fails.
void checkProxy(const QString &call, const QString &host, int port)
{
    if (host.isEmpty())
        qCWarning(lcNetwork, "%s: no host name; a proxy without one is installed as it is", qUtf8Printable(call));
    if (port < 0 || port > 65535)
        qCWarning(lcNetwork, "%s: the port %d is outside 0 to 65535; its low 16 bits, %d, are used",
                  qUtf8Printable(call), port, int(quint16(port)));
}

} // namespace

namespace QxNetworkSettings {

QNetworkProxy httpProxy(const QString &proxyip, int port)
{
    QString call = QStringLiteral("httpProxy(%1, %2)").arg(QxLogging::quotedProxy(proxyip)).arg(port);
    QString host = proxyip;
    const QStringList pieces = proxyip.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() == 2) {
        call = QStringLiteral("httpProxy(%1)").arg(QxLogging::quotedProxy(proxyip));
        host = pieces.at(0);
        bool number = false;
        port = pieces.at(1).toInt(&number);
        if (!number)
            qCWarning(lcNetwork, "%s: the port %s is not a number (or not one an int holds); port 0 is used",
                      qUtf8Printable(call), qUtf8Printable(QxLogging::quotedProxy(pieces.at(1))));
    }
    checkProxy(call, host, port);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
}

QNetworkProxy socks5Proxy(const QString &hostName, int port, const QString &username, const QString &password)
{
    checkProxy(QStringLiteral("socks5Proxy(%1, %2, ...)").arg(QxLogging::quotedProxy(hostName)).arg(port), hostName, port);
    return QNetworkProxy(QNetworkProxy::Socks5Proxy, hostName, quint16(port), username, password);
}

void setDiskCacheEnabled(QxNetworkAccessManager *manager, QObject *parent, bool enabled)
{
    if (!enabled) {
        manager->setCache(nullptr);
        return;
    }
    QNetworkDiskCache *cache = new QNetworkDiskCache(parent);
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The cache makes its directory here, and keeps nothing without one.
    cache->setCacheDirectory(directory);
    cache->setMaximumCacheSize(manager->diskCacheMaximumSize());
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        qCWarning(lcNetwork, "disableDiskCache(false): no cache directory can be made at %s; nothing is cached",
                  qUtf8Printable(QxLogging::quoted(directory)));
    manager->setCache(cache);
}

void setDiskCacheMaximumSize(QxNetworkAccessManager *manager, qint64 bytes)
{
    manager->setDiskCacheMaximumSize(bytes);
    if (QNetworkDiskCache *cache = qobject_cast<QNetworkDiskCache *>(manager->cache()))
        cache->setMaximumCacheSize(bytes);
}

bool saveCachedBody(QAbstractNetworkCache *cache, const QString &url, const QString &fileName)
{
    const QString call = QStringLiteral("saveAsCache(%1, %2)").arg(QxLogging::quotedUrl(url), QxLogging::quoted(fileName));
    if (!cache) {
        qCWarning(lcNetwork, "%s: the disk cache is off (disableDiskCache); nothing written", qUtf8Printable(call));
        return false;
    }
    if (fileName.isEmpty()) {
        qCWarning(lcFiles, "%s: no file name; nothing written", qUtf8Printable(call));
        return false;
    }
    const QUrl location(url, QUrl::TolerantMode);
    QScopedPointer<QIODevice> body(cache->data(location));
    if (!body) {
        qCWarning(lcNetwork, "%s: the URL is not in the disk cache; nothing written", qUtf8Printable(call));
        return false;
    }
    const QByteArray data = body->readAll();
    QByteArray encoding;
    for (const QNetworkCacheMetaData::RawHeader &header : cache->metaData(location).rawHeaders()) {
        if (header.first.compare("Content-Encoding", Qt::CaseInsensitive) == 0)
            encoding = header.second;
    }
    QxSaveFile file(fileName);
    const auto failed = [&] {
        qCWarning(lcFiles, "%s: the file cannot be written (%s); it is left as it was",
                  qUtf8Printable(call), qUtf8Printable(file.errorString()));
        return false;
    };
    if (!file.open())
        return failed();
    // A view's replies leave a compressed body compressed in the cache (see
    // QxBoundedReply); the file gets the body itself.
    if (!QxInflater::isCompressedEncoding(encoding) || !QxInflater::isCompressedStart(data))
        return (file.write(data) && file.commit()) || failed();
    // A body that inflates as no real content does would fill the disk.
    const QxReplyLimits limits;
    QxInflater inflater;
    inflater.feed(data);
    qint64 written = 0;
    while (inflater.hasInput()) {
        const QByteArray piece = inflater.take(1 << 20);
        written += piece.size();
        if (inflater.isDamaged() || limits.inflatesTooFar(inflater.consumed(), written)) {
            qCWarning(lcNetwork, "%s: the cached body is damaged or inflates to more than %d times its size; nothing written",
                      qUtf8Printable(call), limits.inflationRatio);
            file.cancel();
            return false;
        }
        if (!file.write(piece))
            return failed();
        if (piece.isEmpty())
            break;
    }
    return file.commit() || failed();
}
} // namespace QxNetworkSettings
