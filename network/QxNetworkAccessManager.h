// SPDX-License-Identifier: MIT
#ifndef QXNETWORKACCESSMANAGER_H
#define QXNETWORKACCESSMANAGER_H

#include "QxRequestRules.h"

#include <QtCore/QHash>
#include <QtNetwork/QNetworkAccessManager>

#include <functional>

class QxLocalReply;

// A view's network access manager: every reply it makes is bounded, so that
// no document or sub-resource can make the host hold more than
// replyBodyLimit() bytes of one body (after decompression).
class QxNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit QxNetworkAccessManager(QObject *parent = nullptr);

    static constexpr qint64 replyBodyLimit() { return qint64(64) << 20; }

    // Offered every request before it is sent, with the data it would send.
    // A request the taker takes (it returns true) is not sent: its reply
    // waits, without data and without finishing, until it is aborted.
    using RequestTaker = std::function<bool(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)>;
    void setRequestTaker(RequestTaker taker);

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
};

#endif // QXNETWORKACCESSMANAGER_H
