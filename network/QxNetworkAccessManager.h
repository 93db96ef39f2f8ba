// SPDX-License-Identifier: MIT
#ifndef QXNETWORKACCESSMANAGER_H
#define QXNETWORKACCESSMANAGER_H

#include <QtNetwork/QNetworkAccessManager>

#include <functional>

// A view's network access manager: every reply it makes is bounded, so that
// no document or sub-resource can make the host hold more than
// replyBodyLimit() bytes of one body (after decompression).
class QxNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit QxNetworkAccessManager(QObject *parent = nullptr);

    static constexpr qint64 replyBodyLimit() { return qint64(64) << 20; }

    // --- Downloads ---
    // Marks a reply of this manager as one whose reader streams the body to
    // disk, a piece at a time: it is no longer held to replyBodyLimit(). The
    // network still sends no more than the reader takes.
    static void streamToDisk(QNetworkReply *reply);

    // Offered every request before it is sent, with the data it would send.
    // A request the taker takes (it returns true) is not sent: its reply
    // waits, without data and without finishing, until it is aborted.
    using RequestTaker = std::function<bool(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)>;
    void setRequestTaker(RequestTaker taker);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    RequestTaker m_taker;
};

#endif // QXNETWORKACCESSMANAGER_H
