// SPDX-License-Identifier: MIT
#ifndef QXNETWORKSETTINGS_H
#define QXNETWORKSETTINGS_H

#include <QtNetwork/QNetworkProxy>

class QAbstractNetworkCache;
class QObject;
class QxNetworkAccessManager;

namespace QxNetworkSettings {

// "host:port" in one string wins over the separate port; only the low 16 bits
// of a port are used. What is odd about the arguments is logged, never the
// credentials.
QNetworkProxy httpProxy(const QString &proxyip, int port);
QNetworkProxy socks5Proxy(const QString &hostName, int port, const QString &username, const QString &password);

// Installs a fresh disk cache over the per-user cache directory, or none.
void setDiskCacheEnabled(QxNetworkAccessManager *manager, QObject *parent, bool enabled);
// The most the manager's disk cache keeps (1 byte or more), now and whenever
// it is turned on again; 50 MiB unless set. QNetworkDiskCache keeps no reply
// whose body is more than three quarters of it.
void setDiskCacheMaximumSize(QxNetworkAccessManager *manager, qint64 bytes);

// Writes the cached body of url to fileName atomically; false leaves the file as it was.
bool saveCachedBody(QAbstractNetworkCache *cache, const QString &url, const QString &fileName);

} // namespace QxNetworkSettings

#endif // QXNETWORKSETTINGS_H
