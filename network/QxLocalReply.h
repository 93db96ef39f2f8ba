// SPDX-License-Identifier: MIT
#ifndef QXLOCALREPLY_H
#define QXLOCALREPLY_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtNetwork/QNetworkReply>

// A reply made here rather than by the network: a request the view's rules
// blocked or sent elsewhere, or the answer of a scheme the host serves. It
// may wait for its answer; once answered it reports it on the next turn of
// the event loop, as a network reply would.
class QxLocalReply : public QNetworkReply
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    QxLocalReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent);

    // A whole answer. Content-Type and Content-Length are set from the
    // arguments; a status of 3xx with a Location header is a redirect.
    void answer(int status, const QByteArray &mimeType, const QByteArray &body, const Headers &headers = {});
    void redirect(const QUrl &target);
    void fail(NetworkError code, const QString &text);
    bool isAnswered() const { return m_answered; }

    void abort() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void deliver();

    QByteArray m_body;
    qint64 m_offset = 0;
    bool m_answered = false;
    bool m_failed = false;
};

#endif // QXLOCALREPLY_H
