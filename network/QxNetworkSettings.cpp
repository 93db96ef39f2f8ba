// SPDX-License-Identifier: MIT
#include "QxNetworkSettings.h"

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
    QScopedPointer<QIODevice> body(cache->data(QUrl(url, QUrl::TolerantMode)));
    if (!body)
        return false;
    const QByteArray data = body->readAll();

    return QxSaveFile::writeFile(fileName, data);
}

} // namespace QxNetworkSettings
