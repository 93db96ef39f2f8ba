// SPDX-License-Identifier: MIT
#include "QxLocalReply.h"

#include <QtCore/QMetaObject>

QxLocalReply::QxLocalReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent)
    : QNetworkReply(parent)
{
    setOperation(op);
    setRequest(request);
    setUrl(request.url());
    open(ReadOnly | Unbuffered);
}

void QxLocalReply::answer(int status, const QByteArray &mimeType, const QByteArray &body, const Headers &headers)
{
    if (m_answered)
        return;
    m_answered = true;
    m_body = body;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    for (const auto &header : headers)
        setRawHeader(header.first, header.second);
    if (!mimeType.isEmpty())
        setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
    setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    if (status >= 300 && status < 400 && hasRawHeader("Location"))
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, url().resolved(QUrl::fromEncoded(rawHeader("Location"))));
    QMetaObject::invokeMethod(this, &QxLocalReply::deliver, Qt::QueuedConnection);
}

void QxLocalReply::redirect(const QUrl &target)
{
    answer(307, QByteArray(), QByteArray(), { { "Location", target.toEncoded() } });
}

void QxLocalReply::fail(NetworkError code, const QString &text)
{
    if (m_answered)
        return;
    m_answered = true;
    m_failed = true;
    setError(code, text);
    QMetaObject::invokeMethod(
            this, [this, code] {
                emit errorOccurred(code);
                setFinished(true);
                emit finished();
            },
            Qt::QueuedConnection);
}

void QxLocalReply::deliver()
{
    if (!isOpen())
        return;
    emit metaDataChanged();
    if (!m_body.isEmpty()) {
        emit downloadProgress(m_body.size(), m_body.size());
        emit readyRead();
    }
    setFinished(true);
    emit finished();
}

void QxLocalReply::abort()
{
    if (isFinished())
        return;
    m_answered = true;
    setError(OperationCanceledError, tr("Operation canceled"));
    close();
    setFinished(true);
    emit finished();
}

qint64 QxLocalReply::bytesAvailable() const
{
    return m_body.size() - m_offset + QNetworkReply::bytesAvailable();
}

qint64 QxLocalReply::readData(char *data, qint64 maxSize)
{
    const qint64 left = m_body.size() - m_offset;
    if (left <= 0)
        return m_answered ? -1 : 0;
    const qint64 n = qMin(left, maxSize);
    memcpy(data, m_body.constData() + m_offset, size_t(n));
    m_offset += n;
    return n;
}
