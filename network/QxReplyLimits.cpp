// SPDX-License-Identifier: MIT
#include "QxReplyLimits.h"

#include <QtNetwork/QNetworkRequest>
#include <QtWebKitWidgets/QWebFrame>

QxReplyLimits::Kind QxReplyLimits::requestKind(const QNetworkRequest &request)
{
    // QtWebKit's media source asks for ranges and for Icecast metadata; no
    // other loader of its sends either header, only a page's own
    // XMLHttpRequest can, and then the page asked for the part itself.
    if (request.hasRawHeader("Range") || request.hasRawHeader("Icy-MetaData"))
        return Kind::Media;
    const QByteArray accept = request.rawHeader("Accept");
    // EventSource's own Accept header.
    if (accept.startsWith("text/event-stream"))
        return Kind::EventStream;
    // A frame's document: QtWebKit asks for HTML on every navigation, and a
    // host's own load may name other types but is for the location the frame
    // loads. A page's request that names HTML, or for its own location, is
    // held as strictly: the stricter bound is the safe side.
    if (accept.contains("text/html") || accept.contains("application/xhtml+xml"))
        return Kind::Document;
    const QWebFrame *frame = qobject_cast<QWebFrame *>(request.originatingObject());
    if (frame && frame->requestedUrl() == request.url())
        return Kind::Document;
    return Kind::HeldBody;
}

qint64 QxReplyLimits::bodyBytes(Kind kind) const
{
    switch (kind) {
    case Kind::Document:
        return documentBytes;
    case Kind::HeldBody:
        return heldBodyBytes;
    case Kind::EventStream:
    case Kind::Media:
        break;
    }
    return -1;
}

bool QxReplyLimits::inflatesTooFar(qint64 compressedBytes, qint64 inflatedBytes) const
{
    // inflated > ratio * compressed, without the product's overflow.
    return inflatedBytes > inflationFloorBytes && (inflatedBytes - 1) / inflationRatio >= compressedBytes;
}

QString QxReplyLimits::problem() const
{
    if (documentBytes < 1)
        return QStringLiteral("the document limit %1 is below 1 byte").arg(documentBytes);
    if (heldBodyBytes < 1)
        return QStringLiteral("the held body limit %1 is below 1 byte").arg(heldBodyBytes);
    if (inflationRatio < 1)
        return QStringLiteral("the inflation ratio %1 is below 1").arg(inflationRatio);
    if (inflationFloorBytes < 0)
        return QStringLiteral("the inflation floor %1 is below 0 bytes").arg(inflationFloorBytes);
    return QString();
}
