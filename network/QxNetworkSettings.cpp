// SPDX-License-Identifier: MIT
#include "QxNetworkSettings.h"

#include "QxInflater.h"
#include "QxLogging.h"
#include "QxNetworkAccessManager.h"
#include "QxSaveFile.h"

#include <QtCore/QScopedPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>

namespace QxNetworkSettings {

QNetworkProxy httpProxy(const QString &proxyip, int port)
{
    QString host = proxyip;
    const QStringList pieces = proxyip.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() == 2) {
        host = pieces.at(0);
        port = pieces.at(1).toInt();
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
}

void setDiskCacheEnabled(QNetworkAccessManager *manager, QObject *parent, bool enabled)
{
    if (!enabled) {
        manager->setCache(nullptr);
        return;
    }
    QNetworkDiskCache *cache = new QNetworkDiskCache(parent);
    cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    manager->setCache(cache);
}

bool saveCachedBody(QAbstractNetworkCache *cache, const QString &url, const QString &fileName)
{
    if (!cache || fileName.isEmpty())
        return false;
    const QUrl location(url, QUrl::TolerantMode);
    QScopedPointer<QIODevice> body(cache->data(location));
    if (!body)
        return false;
    const QByteArray data = body->readAll();
    QByteArray encoding;
    for (const QNetworkCacheMetaData::RawHeader &header : cache->metaData(location).rawHeaders()) {
        if (header.first.compare("Content-Encoding", Qt::CaseInsensitive) == 0)
            encoding = header.second;
    }
    // A view's replies leave a compressed body compressed in the cache (see
    // QxBoundedReply); the file gets the body itself.
    if (!QxInflater::isCompressedEncoding(encoding) || !QxInflater::isCompressedStart(data))
        return QxSaveFile::writeFile(fileName, data);
    QxInflater inflater;
    inflater.feed(data);
    QxSaveFile file(fileName);
    if (!file.open())
        return false;
    qint64 written = 0;
    while (inflater.hasInput()) {
        const QByteArray piece = inflater.take(1 << 20);
        written += piece.size();
        if (inflater.isDamaged() || written > QxNetworkAccessManager::replyBodyLimit()) {
            qCWarning(lcStorage).noquote() << "saveAsCache: the cached body of" << location.toDisplayString(QUrl::RemoveUserInfo)
                                           << "does not inflate within 64 MiB";
            file.cancel();
            return false;
        }
        if (!file.write(piece)) {
            file.cancel();
            return false;
        }
        if (piece.isEmpty())
            break;
    }
    return file.commit();
}

} // namespace QxNetworkSettings
