// SPDX-License-Identifier: MIT
#ifndef QXBOUNDEDREPLY_H
#define QXBOUNDEDREPLY_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QScopedPointer>
#include <QtNetwork/QNetworkReply>

#include "QxReplyLimits.h"

#include <memory>

class QxInflater;

// Hands on the body of another reply, which it owns, within the limits for
// what the body is for. QtWebKit keeps what it reads of a document, a picture
// or a script: an endless body would take all the host's memory. An event
// stream is held one event at a time and a media stream a window at a time,
// so only their events, and no total, are bounded. Past a limit this reply
// ends with an error, as a broken transfer does. The body passes a piece at a
// time, as the reader takes it: while nobody reads, nothing more is fetched.
//
// Qt inflates a compressed body in its network thread as fast as it arrives,
// whole: a small body that inflates to gigabytes would be in memory before
// any limit could see it. So the request goes out asking for compression
// itself, which leaves the body compressed, and this reply inflates it a
// piece at a time, presenting it as Qt would have. A body that inflates far
// beyond what any real content does is cut, whatever holds it.
class QxBoundedReply : public QNetworkReply
{
    Q_OBJECT

public:
    // With `inflates`, the request asked for compression on its own behalf:
    // a gzip or deflate body is inflated here.
    QxBoundedReply(const QNetworkRequest &request, QNetworkReply *reply, bool inflates, const QxReplyLimits &limits,
                   QxReplyLimits::Kind kind, QObject *parent = nullptr);
    ~QxBoundedReply() override;

    // For a body that its reader streams to disk: no limit from now on.
    void removeLimit();

    void abort() override;
    void close() override;
    bool isSequential() const override;
    qint64 bytesAvailable() const override;

    // For a reader that drops the body as it comes: no bound on its total.
    void release();

public slots:
    void ignoreSslErrors() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    void ignoreSslErrorsImplementation(const QList<QSslError> &errors) override;
    void setSslConfigurationImplementation(const QSslConfiguration &configuration) override;
    void sslConfigurationImplementation(QSslConfiguration &configuration) const override;

private:
    enum class Piece {
        Taken,
        None,
        TooLarge,
        EventTooLarge,
        InflatesTooFar,
        Damaged,
    };
    void takeMetaData();
    // Moves the next piece of the body here.
    Piece takePiece();
    // Whether an event of an event stream passes its bound with piece.
    bool eventTooLarge(const QByteArray &piece);
    void replyReadyRead();
    void takeError(NetworkError code);
    void replyFinished();
    void fail(Piece why);
    void end();

    // Not a child: QNetworkAccessManager deletes every reply among its
    // descendants when it goes, and would delete this one twice.
    const QScopedPointer<QNetworkReply> m_reply;
    const bool m_mayInflate;
    const QxReplyLimits m_limits;
    QxReplyLimits::Kind m_kind;
    bool m_held = true;
    // Set once the body is known to be compressed; null for a plain body.
    std::unique_ptr<QxInflater> m_inflater;
    bool m_encodingKnown = false;
    // A piece taken past the limit inside a read: the reply fails once the read is over.
    bool m_failing = false;
    bool m_readyReadQueued = false;
    qint64 m_received = 0;
    // Of an event stream: the bytes since the last blank line, and the line
    // ends just before them (a CR still waiting for its LF counts as one).
    qint64 m_eventBytes = 0;
    int m_lineEnds = 0;
    bool m_afterCr = false;
    // What follows the last line end, held back until its line ends.
    QByteArray m_partialLine;
    qint64 m_delivered = 0;
    QList<QByteArray> m_chunks;
    // Bytes of the first chunk already read.
    int m_chunkOffset = 0;
    qint64 m_buffered = 0;
};

#endif // QXBOUNDEDREPLY_H
