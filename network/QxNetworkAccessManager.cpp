// SPDX-License-Identifier: MIT
#include "QxNetworkAccessManager.h"

#include "QxBoundedReply.h"

#include <QtNetwork/QNetworkReply>

namespace {

// How far Qt's network thread may read ahead of the GUI thread. Without a
// bound it goes on while the GUI thread is busy, and what it read waits in the
// event queue, outside any reply's count.
const qint64 readAheadBytes = 256 * 1024;

// The reply of a request that was taken instead of sent. It never finishes by
// itself, so that neither its reader nor the manager's finished() reports an
// outcome for a request that went elsewhere; its reader lets go of it with
// abort().
class TakenReply : public QNetworkReply
{
public:
    TakenReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setOperation(op);
        setRequest(request);
        setUrl(request.url());
        open(ReadOnly | Unbuffered);
    }

    void abort() override
    {
        setError(OperationCanceledError, tr("Operation canceled"));
        close();
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

QxNetworkAccessManager::QxNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

void QxNetworkAccessManager::streamToDisk(QNetworkReply *reply)
{
    if (auto *bounded = qobject_cast<QxBoundedReply *>(reply))
        bounded->removeLimit();
}

void QxNetworkAccessManager::setRequestTaker(RequestTaker taker)
{
    m_taker = std::move(taker);
}

QNetworkReply *QxNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                     QIODevice *outgoingData)
{
    if (m_taker && m_taker(op, request, outgoingData))
        return new TakenReply(op, request, this);
    // Asked for on the request's own behalf, compression is left to the
    // reply to undo, a piece at a time.
    const QString scheme = request.url().scheme();
    const bool inflates = (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            && !request.hasRawHeader("Accept-Encoding");
    QNetworkRequest sent = request;
    if (inflates)
        sent.setRawHeader("Accept-Encoding", "gzip, deflate");
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, sent, outgoingData);
    reply->setReadBufferSize(readAheadBytes);
    return new QxBoundedReply(request, reply, inflates, replyBodyLimit(), this);
}
