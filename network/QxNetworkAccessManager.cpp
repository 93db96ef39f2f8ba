// SPDX-License-Identifier: MIT
#include "QxNetworkAccessManager.h"

#include "QxBoundedReply.h"
#include "QxLocalReply.h"
#include "QxSchemeDirectory.h"

#include <QxLogging.h>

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

bool QxNetworkAccessManager::setReplyLimits(const QxReplyLimits &limits)
{
    if (!limits.problem().isEmpty())
        return false;
    m_limits = limits;
    return true;
}

void QxNetworkAccessManager::releaseBody(QNetworkReply *reply)
{
    if (auto *bounded = qobject_cast<QxBoundedReply *>(reply))
        bounded->release();
}

void QxNetworkAccessManager::setRequestTaker(RequestTaker taker)
{
    m_taker = std::move(taker);
}

void QxNetworkAccessManager::takeHostRulesFrom(const QxNetworkAccessManager *other)
{
    m_rules = other->m_rules;
    m_schemes = other->m_schemes;
    m_limits = other->m_limits;
}

void QxNetworkAccessManager::serveScheme(const QString &scheme, const QString &dir)
{
    m_schemes.insert(scheme, dir);
}

QNetworkReply *QxNetworkAccessManager::served(Operation op, const QNetworkRequest &request, const QString &dir)
{
    QxLocalReply *reply = new QxLocalReply(op, request, this);
    if (dir.isEmpty()) {
        emit schemeRequested(reply);
        return reply;
    }
    const QxSchemeDirectory::File file = QxSchemeDirectory::read(dir, request.url());
    if (file.refusal.isEmpty()) {
        reply->answer(file.status, file.mimeType, file.body);
        return reply;
    }
    // Pages of a scheme other than HTTP see no status: a refusal fails as a
    // missing local file does.
    qCInfo(lcNetwork, "%s refused: %s", qUtf8Printable(QxLogging::quotedUrl(request.url().toString())),
           qUtf8Printable(file.refusal));
    if (file.status == 404)
        reply->fail(QNetworkReply::ContentNotFoundError, tr("%1 not found").arg(request.url().path()));
    else
        reply->fail(QNetworkReply::ContentAccessDenied, tr("Access to %1 refused").arg(request.url().path()));
    return reply;
}

QNetworkReply *QxNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                     QIODevice *outgoingData)
{
    if (m_taker && m_taker(op, request, outgoingData))
        return new TakenReply(op, request, this);
    const auto servedScheme = m_schemes.constFind(request.url().scheme().toLower());
    if (servedScheme != m_schemes.constEnd())
        return served(op, request, servedScheme.value());
    if (!m_rules.isEmpty()) {
        const QxRequestRules::Decision decision = m_rules.decide(request);
        if (!decision.blockedBy.isEmpty()) {
            qCInfo(lcNetwork, "%s blocked by the request rules (%s)",
                   qUtf8Printable(QxLogging::quotedUrl(request.url().toString())), qUtf8Printable(decision.blockedBy));
            QxLocalReply *reply = new QxLocalReply(op, request, this);
            reply->fail(QNetworkReply::ContentAccessDenied,
                        tr("Blocked by the host's request rules (%1)").arg(decision.blockedBy));
            emit requestBlocked(request.url(), decision.blockedBy);
            return reply;
        }
        if (decision.redirectTo.isValid()) {
            QxLocalReply *reply = new QxLocalReply(op, request, this);
            reply->redirect(decision.redirectTo);
            return reply;
        }
    }
    // Asked for on the request's own behalf, compression is left to the
    // reply to undo, a piece at a time.
    const QString scheme = request.url().scheme();
    const bool inflates = (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                          && !request.hasRawHeader("Accept-Encoding");
    if (!supportedSchemes().contains(request.url().scheme().toLower()))
        qCInfo(lcNetwork, "%s: no handler for the scheme (a host serves its own with the companion's serveScheme)",
               qUtf8Printable(QxLogging::quotedUrl(request.url().toString())));
    QNetworkRequest sent = request;
    m_rules.applyHeaders(&sent);
    if (inflates)
        sent.setRawHeader("Accept-Encoding", "gzip, deflate");
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, sent, outgoingData);
    reply->setReadBufferSize(readAheadBytes);
    return new QxBoundedReply(request, reply, inflates, m_limits, QxReplyLimits::requestKind(request), this);
}
