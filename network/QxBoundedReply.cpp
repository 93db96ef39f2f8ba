// SPDX-License-Identifier: MIT
#include "QxBoundedReply.h"

#include "QxInflater.h"
#include <QxLogging.h>

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtNetwork/QAbstractNetworkCache>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QSslConfiguration>

#include <cstring>
#include <limits>

namespace {

// What a backend sets on a reply (besides its headers), in QNetworkRequest's words.
const QNetworkRequest::Attribute replyAttributes[] = {
    QNetworkRequest::HttpStatusCodeAttribute,
    QNetworkRequest::HttpReasonPhraseAttribute,
    QNetworkRequest::RedirectionTargetAttribute,
    QNetworkRequest::ConnectionEncryptedAttribute,
    QNetworkRequest::SourceIsFromCacheAttribute,
    QNetworkRequest::HttpPipeliningWasUsedAttribute,
    QNetworkRequest::Http2WasUsedAttribute,
    QNetworkRequest::OriginalContentLengthAttribute,
};

// Small enough to pass through memory a piece at a time, large enough to keep
// the number of passes low.
const int pieceBytes = 1 << 20;

QString sizeText(qint64 bytes)
{
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20) : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

QxBoundedReply::QxBoundedReply(const QNetworkRequest &request, QNetworkReply *reply, bool inflates,
                               const QxReplyLimits &limits, QxReplyLimits::Kind kind, QObject *parent)
    : QNetworkReply(parent)
    , m_reply(reply)
    , m_mayInflate(inflates)
    , m_limits(limits)
    , m_kind(kind)
{
    m_reply->setParent(nullptr);
    setRequest(request);
    setOperation(m_reply->operation());
    setUrl(m_reply->url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    connect(m_reply.data(), &QNetworkReply::metaDataChanged, this, [this] {
        takeMetaData();
        emit metaDataChanged();
    });
    connect(m_reply.data(), &QIODevice::readyRead, this, &QxBoundedReply::replyReadyRead);
    connect(m_reply.data(), &QNetworkReply::errorOccurred, this, &QxBoundedReply::takeError);
    connect(m_reply.data(), &QNetworkReply::finished, this, &QxBoundedReply::replyFinished);
    connect(m_reply.data(), &QNetworkReply::redirected, this, &QNetworkReply::redirected);
    connect(m_reply.data(), &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    connect(m_reply.data(), &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(m_reply.data(), &QNetworkReply::encrypted, this, &QNetworkReply::encrypted);
    connect(m_reply.data(), &QNetworkReply::sslErrors, this, &QNetworkReply::sslErrors);
    connect(m_reply.data(), &QNetworkReply::preSharedKeyAuthenticationRequired,
            this, &QNetworkReply::preSharedKeyAuthenticationRequired);

    // A synchronous request has ended before anyone could connect, and its
    // reader looks at the finished reply at once.
    if (m_reply->isFinished() && m_reply->request().attribute(QNetworkRequest::SynchronousRequestAttribute).toBool()) {
        takeMetaData();
        Piece piece = Piece::Taken;
        while (piece == Piece::Taken)
            piece = takePiece();
        if (piece != Piece::None) {
            fail(piece);
            return;
        }
        if (m_reply->error() != NoError)
            setError(m_reply->error(), m_reply->errorString());
        setFinished(true);
    }
}

QxBoundedReply::~QxBoundedReply() = default;

void QxBoundedReply::abort()
{
    if (isFinished())
        return;
    // One that has failed and not finished yet takes no second error.
    if (m_reply->error() != NoError) {
        m_reply->disconnect(this);
        end();
        return;
    }
    m_reply->abort();
}

void QxBoundedReply::close()
{
    QNetworkReply::close();
    if (m_reply->error() == NoError)
        m_reply->close();
}

bool QxBoundedReply::isSequential() const
{
    return true;
}

qint64 QxBoundedReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + m_buffered;
}

void QxBoundedReply::release()
{
    m_held = false;
}

void QxBoundedReply::ignoreSslErrors()
{
    m_reply->ignoreSslErrors();
}

qint64 QxBoundedReply::readData(char *data, qint64 maxSize)
{
    if (m_buffered == 0)
        return isFinished() ? -1 : 0;
    qint64 done = 0;
    while (done < maxSize && !m_chunks.isEmpty()) {
        const QByteArray &chunk = m_chunks.first();
        const qint64 count = qMin(maxSize - done, qint64(chunk.size() - m_chunkOffset));
        std::memcpy(data + done, chunk.constData() + m_chunkOffset, size_t(count));
        done += count;
        m_chunkOffset += int(count);
        if (m_chunkOffset == chunk.size()) {
            m_chunks.removeFirst();
            m_chunkOffset = 0;
        }
    }
    m_buffered -= done;
    m_delivered += done;
    // The next piece is ready before the reader looks again, so that an empty
    // buffer always means that nothing more has come yet.
    if (m_buffered == 0 && !isFinished()) {
        const Piece piece = takePiece();
        if (piece != Piece::Taken && piece != Piece::None) {
            // Not inside the reader's read.
            m_failing = true;
            QMetaObject::invokeMethod(
                    this, [this, piece] { fail(piece); }, Qt::QueuedConnection);
        } else if (piece == Piece::Taken && !m_readyReadQueued) {
            // For a reader that takes one read per signal.
            m_readyReadQueued = true;
            QMetaObject::invokeMethod(
                    this, [this] {
                        m_readyReadQueued = false;
                        if (m_buffered > 0 && !isFinished())
                            emit readyRead();
                    },
                    Qt::QueuedConnection);
        }
    }
    return done;
}

void QxBoundedReply::ignoreSslErrorsImplementation(const QList<QSslError> &errors)
{
    m_reply->ignoreSslErrors(errors);
}

void QxBoundedReply::setSslConfigurationImplementation(const QSslConfiguration &configuration)
{
    m_reply->setSslConfiguration(configuration);
}

void QxBoundedReply::sslConfigurationImplementation(QSslConfiguration &configuration) const
{
    configuration = m_reply->sslConfiguration();
}

void QxBoundedReply::takeMetaData()
{
    setUrl(m_reply->url());
    // EventSource fails a reply of any other type after reading it whole.
    if (m_kind == QxReplyLimits::Kind::EventStream
        && !m_reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("text/event-stream"), Qt::CaseInsensitive))
        m_kind = QxReplyLimits::Kind::HeldBody;
    for (QNetworkRequest::Attribute code : replyAttributes)
        setAttribute(code, m_reply->attribute(code));
    // Qt leaves out the length of a body it inflates, and keeps it here.
    const bool compressed = m_mayInflate && QxInflater::isCompressedEncoding(m_reply->rawHeader("Content-Encoding"));
    if (compressed)
        setAttribute(QNetworkRequest::OriginalContentLengthAttribute, m_reply->header(QNetworkRequest::ContentLengthHeader));
    // Headers of an earlier answer (a 401 before the 200) go.
    QSet<QByteArray> current;
    for (const RawHeaderPair &header : m_reply->rawHeaderPairs()) {
        const QByteArray name = header.first.toLower();
        if (compressed && name == "content-length")
            continue;
        current.insert(name);
        setRawHeader(header.first, header.second);
    }
    for (const QByteArray &name : rawHeaderList()) {
        if (!current.contains(name.toLower()))
            setRawHeader(name, QByteArray());
    }
}

QxBoundedReply::Piece QxBoundedReply::takePiece()
{
    if (m_failing)
        return Piece::None;
    // An aborted or closed reply has nothing more to read.
    const bool readable = m_reply->isOpen();
    if (!m_encodingKnown) {
        if (m_mayInflate && QxInflater::isCompressedEncoding(m_reply->rawHeader("Content-Encoding"))) {
            const QByteArray start = readable ? m_reply->peek(2) : QByteArray();
            if (start.size() < 2 && !m_reply->isFinished())
                return Piece::None;
            // A cache filled by Qt's own inflating keeps the body inflated
            // under the same header.
            const bool stored = m_reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
            if (!stored || QxInflater::isCompressedStart(start))
                m_inflater.reset(new QxInflater);
        }
        m_encodingKnown = true;
    }
    QByteArray piece;
    forever {
        QByteArray more;
        if (m_inflater) {
            if (!m_inflater->hasInput() && readable)
                m_inflater->feed(m_reply->readAll());
            more = m_inflater->take(pieceBytes);
            if (m_inflater->isDamaged())
                return Piece::Damaged;
        } else {
            more = readable ? m_reply->read(qMin<qint64>(m_reply->bytesAvailable(), pieceBytes)) : QByteArray();
        }
        if (more.isEmpty()) {
            // The end of a stream is the end of its last line.
            if (m_partialLine.isEmpty() || !m_reply->isFinished())
                return Piece::None;
            piece.swap(m_partialLine);
            break;
        }
        if (m_inflater && m_limits.inflatesTooFar(m_inflater->consumed(), m_received + more.size()))
            return Piece::InflatesTooFar;
        const qint64 limit = m_limits.bodyBytes(m_kind);
        if (m_held && limit >= 0 && m_received + more.size() > limit)
            return Piece::TooLarge;
        m_received += more.size();
        if (m_kind != QxReplyLimits::Kind::EventStream) {
            piece = more;
            break;
        }
        if (eventTooLarge(more))
            return Piece::EventTooLarge;
        // EventSource reads its buffer again from the start of the line at
        // every piece: it gets whole lines, each read once.
        const int lineEnd = qMax(more.lastIndexOf('\n'), more.lastIndexOf('\r'));
        if (lineEnd < 0) {
            m_partialLine += more;
            continue;
        }
        piece = m_partialLine + more.left(lineEnd + 1);
        m_partialLine = more.mid(lineEnd + 1);
        break;
    }
    m_buffered += piece.size();
    m_chunks.append(piece);
    return Piece::Taken;
}

bool QxBoundedReply::eventTooLarge(const QByteArray &piece)
{
    // An event ends at a blank line: two line ends in a row, each a CR, an
    // LF or a CR LF.
    qint64 sinceBlankLine = m_eventBytes;
    for (const char c : piece) {
        ++sinceBlankLine;
        if (c == '\n' && m_afterCr) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = c == '\r';
        if (c != '\n' && c != '\r') {
            m_lineEnds = 0;
            continue;
        }
        if (++m_lineEnds == 2) {
            m_lineEnds = 0;
            sinceBlankLine = 0;
        }
    }
    m_eventBytes = sinceBlankLine;
    return m_eventBytes > QxReplyLimits::eventBytes;
}

void QxBoundedReply::replyReadyRead()
{
    // A reader that has not taken the last piece yet holds the rest back.
    if (isFinished() || m_buffered > 0)
        return;
    const Piece piece = takePiece();
    if (piece == Piece::Taken)
        emit readyRead();
    else if (piece != Piece::None)
        fail(piece);
}

void QxBoundedReply::takeError(NetworkError code)
{
    setError(code, m_reply->errorString());
    emit errorOccurred(code);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    emit error(code);
    QT_WARNING_POP
}

void QxBoundedReply::replyFinished()
{
    takeMetaData();
    // The rest of the body, checked against the limit, a piece at a time for
    // as long as the reader takes them...
    const QPointer<QxBoundedReply> alive(this);
    forever {
        const Piece piece = takePiece();
        if (piece != Piece::Taken && piece != Piece::None) {
            fail(piece);
            return;
        }
        if (m_buffered == 0)
            break;
        const qint64 delivered = m_delivered;
        emit readyRead();
        if (!alive || isFinished())
            return;
        if (m_delivered == delivered)
            break;
    }
    // ...and whatever a reader that holds back has not taken, here whole
    // before the end: a reader may read what is there once more, and no more.
    forever {
        const Piece piece = takePiece();
        if (piece == Piece::None)
            break;
        if (piece != Piece::Taken) {
            fail(piece);
            return;
        }
    }
    if (!m_failing)
        end();
}

void QxBoundedReply::fail(Piece why)
{
    if (isFinished())
        return;
    const QString where = QxLogging::quotedUrl(url().toString());
    NetworkError code = UnknownContentError;
    QString text;
    switch (why) {
    case Piece::TooLarge: {
        const QString limit = sizeText(m_limits.bodyBytes(m_kind));
        text = QStringLiteral("Reply body larger than %1").arg(limit);
        qCInfo(lcNetwork).noquote() << "Aborted the reply for" << where << "with its body past" << limit;
        break;
    }
    case Piece::EventTooLarge:
        text = QStringLiteral("Event larger than %1").arg(sizeText(QxReplyLimits::eventBytes));
        qCInfo(lcNetwork).noquote() << "Aborted the event stream for" << where << "with an event past"
                                    << sizeText(QxReplyLimits::eventBytes);
        break;
    case Piece::InflatesTooFar:
        text = QStringLiteral("Reply body inflates to more than %1 times its size").arg(m_limits.inflationRatio);
        qCInfo(lcNetwork).noquote() << "Aborted the reply for" << where << "with its body inflating past"
                                    << sizeText(m_limits.inflationFloorBytes) << "to more than" << m_limits.inflationRatio
                                    << "times its compressed size";
        break;
    default:
        code = ProtocolFailure;
        text = QStringLiteral("Data corrupted");
        qCInfo(lcNetwork).noquote() << "Failed the reply for" << where << "with a damaged compressed body";
        break;
    }
    m_reply->disconnect(this);
    m_reply->abort();
    // A cache entry the other reply may have completed is no body to serve again.
    if (QAbstractNetworkCache *cache = manager() ? manager()->cache() : nullptr)
        cache->remove(m_reply->url());
    m_chunks.clear();
    m_partialLine.clear();
    m_chunkOffset = 0;
    m_buffered = 0;
    setError(code, text);
    emit errorOccurred(code);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    emit error(code);
    QT_WARNING_POP
    end();
}

void QxBoundedReply::end()
{
    setFinished(true);
    emit finished();
}
