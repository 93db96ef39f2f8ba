// SPDX-License-Identifier: MIT
#ifndef QXNETWORKACCESSMANAGER_H
#define QXNETWORKACCESSMANAGER_H

#include <QtNetwork/QNetworkAccessManager>

// A view's network access manager: every reply it makes is bounded, so that
// no document or sub-resource can make the host hold more than
// replyBodyLimit() bytes of one body (after decompression).
class QxNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit QxNetworkAccessManager(QObject *parent = nullptr);

    static constexpr qint64 replyBodyLimit() { return qint64(64) << 20; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

#endif // QXNETWORKACCESSMANAGER_H
