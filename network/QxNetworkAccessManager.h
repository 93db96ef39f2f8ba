// SPDX-License-Identifier: MIT
#ifndef QXNETWORKACCESSMANAGER_H
#define QXNETWORKACCESSMANAGER_H

#include "QxReplyLimits.h"
#include "QxRequestRules.h"

#include <QtCore/QHash>

#include <QtNetwork/QNetworkAccessManager>

#include <functional>

class QxLocalReply;

// A view's network access manager: every reply it makes is bounded by the
// limits for what the reply is for (see QxReplyLimits), counted after
// decompression, so that no server can make the host hold an unbounded body.
class QxNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit QxNetworkAccessManager(QObject *parent = nullptr);

    // For the replies made from now on; limits with a problem() are not taken.
    bool setReplyLimits(const QxReplyLimits &limits);
    QxReplyLimits replyLimits() const { return m_limits; }

    // The maximum size of the disk cache this manager is given
    // (QxNetworkSettings::setDiskCacheEnabled), kept while the cache is off.
    qint64 diskCacheMaximumSize() const { return m_diskCacheMaximumSize; }
    void setDiskCacheMaximumSize(qint64 bytes) { m_diskCacheMaximumSize = bytes; }

    // --- Downloads ---
    // Marks a reply of this manager as one whose reader holds none of the
    // body (it streams it to disk, or drops it), a piece at a time: no bound
    // on its total from now on, though a compressed body is still cut past
    // the inflation ratio. The network still sends no more than the reader
    // takes.
    static void releaseBody(QNetworkReply *reply);

    // Offered every request before it is sent, with the data it would send.
    // A request the taker takes (it returns true) is not sent: its reply
    // waits, without data and without finishing, until it is aborted.
    using RequestTaker = std::function<bool(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)>;
    void setRequestTaker(RequestTaker taker);

    // What the host set on other, in place of what it set here: request
    // rules, served schemes, reply limits (a window's network, shown in
    // another view).
    void takeHostRulesFrom(const QxNetworkAccessManager *other);

    // The rules every request of the view's pages is held to.
    QxRequestRules &requestRules() { return m_rules; }
    // Serves the URLs of scheme (lower case) from the canonical directory
    // dir, or, with dir empty, through schemeRequested.
    void serveScheme(const QString &scheme, const QString &dir);
    void unserveScheme(const QString &scheme) { m_schemes.remove(scheme); }
    bool servesScheme(const QString &scheme) const { return m_schemes.contains(scheme); }

Q_SIGNALS:
    void requestBlocked(const QUrl &url, const QString &rule);
    // A request of a scheme the host serves: the reply waits for answer().
    void schemeRequested(QxLocalReply *reply);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QNetworkReply *served(Operation op, const QNetworkRequest &request, const QString &dir);

    RequestTaker m_taker;
    QxRequestRules m_rules;
    QHash<QString, QString> m_schemes;
    QxReplyLimits m_limits;
    // QNetworkDiskCache's own default.
    qint64 m_diskCacheMaximumSize = qint64(50) << 20;
};

#endif // QXNETWORKACCESSMANAGER_H
