// SPDX-License-Identifier: MIT
#ifndef QXREPLYLIMITS_H
#define QXREPLYLIMITS_H

#include <QtCore/QString>
#include <QtCore/QtGlobal>

class QNetworkRequest;

// How much of a reply's body a view holds. A body is bounded by what holds
// it, not by what flows through: QtWebKit keeps a document, a script, a
// style sheet, a picture or an XMLHttpRequest's body whole, and keeps only
// the current event of an event stream and a window of a media stream.
struct QxReplyLimits {
    // What a request is for, as QtWebKit makes it.
    enum class Kind {
        // A frame's document, parsed: QtWebKit builds some ten times its bytes.
        Document,
        // Any other body held whole: a script, a style sheet, a picture, an
        // XMLHttpRequest's.
        HeldBody,
        // An EventSource's stream, held one event at a time.
        EventStream,
        // A media element's ranges, read as they play.
        Media,
    };

    qint64 documentBytes = qint64(64) << 20;
    qint64 heldBodyBytes = qint64(1) << 30;
    // A compressed body is cut once it has inflated past the floor to more
    // than `inflationRatio` times the compressed bytes it came from.
    int inflationRatio = 200;
    qint64 inflationFloorBytes = qint64(16) << 20;

    // One event of an event stream: the bytes since the last blank line.
    static constexpr qint64 eventBytes = qint64(64) << 20;

    // What the request is for, from what QtWebKit puts on it (see the
    // source); an event stream is one only if its reply is typed as one.
    static Kind requestKind(const QNetworkRequest &request);

    // The bound on a body held whole, or -1 for none.
    qint64 bodyBytes(Kind kind) const;
    bool inflatesTooFar(qint64 compressedBytes, qint64 inflatedBytes) const;
    // Why these limits cannot be used (a size or ratio below 1), or empty.
    QString problem() const;
};

#endif // QXREPLYLIMITS_H
