// SPDX-License-Identifier: MIT
#include "QxNetworkAccessManager.h"

#include "QxBoundedReply.h"

#include <QtNetwork/QNetworkReply>

namespace {

// How far Qt's network thread may read ahead of the GUI thread. Without a
// bound it goes on while the GUI thread is busy, and what it read waits in the
// event queue, outside any reply's count.
const qint64 readAheadBytes = 256 * 1024;

} // namespace

QxNetworkAccessManager::QxNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

QNetworkReply *QxNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                     QIODevice *outgoingData)
{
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
