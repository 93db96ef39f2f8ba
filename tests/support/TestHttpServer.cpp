// SPDX-License-Identifier: MIT
#include "TestHttpServer.h"

#include <QtCore/QBuffer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <memory>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer() = default;

bool TestHttpServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void TestHttpServer::setRoute(const QByteArray &path, const Response &response)
{
    m_routes.insert(path, response);
}

void TestHttpServer::setRoute(const QByteArray &path, const QByteArray &body,
                              const QByteArray &contentType, int status)
{
    Response response;
    response.body = body;
    response.contentType = contentType;
    response.status = status;
    m_routes.insert(path, response);
}

int TestHttpServer::requestCount(const QByteArray &path) const
{
    int count = 0;
    for (const Request &request : m_requests) {
        if (request.path == path)
            ++count;
    }
    return count;
}

quint16 TestHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray TestHttpServer::solidPng(const QColor &colour, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        // A request through an HTTP proxy names the whole URL.
        const QUrl target = QUrl::fromEncoded(request.target);
        request.path = target.isRelative() ? request.target
                                           : target.path(QUrl::FullyEncoded).toUtf8()
                                                     + (target.hasQuery() ? "?" + target.query(QUrl::FullyEncoded).toUtf8() : QByteArray());
        m_requests.append(request);
        emit requestReceived(request.path);
        respond(socket, request);
    }
}

void TestHttpServer::respond(QTcpSocket *socket, const Request &request)
{
    QByteArray routePath = request.path;
    if (!m_routes.contains(routePath)) {
        const int query = routePath.indexOf('?');
        if (query >= 0)
            routePath = routePath.left(query);
    }
    Response response;
    if (m_routes.contains(routePath)) {
        response = m_routes.value(routePath);
    } else {
        response.status = 404;
        response.body = "<html><body>not found</body></html>";
    }

    const bool repeats = !response.endlessChunk.isEmpty() && request.method != "HEAD";
    const qint64 total = response.repeatedLength > 0 ? response.repeatedLength : -1;
    qint64 from = 0;
    QByteArray rangeHeaders;
    if (total > 0) {
        rangeHeaders = "Accept-Ranges: bytes\r\n";
        const QByteArray range = request.headers.value("range");
        bool number = false;
        const qint64 start = range.startsWith("bytes=") && range.endsWith('-') ? range.mid(6).chopped(1).toLongLong(&number) : 0;
        if (number && start >= 0 && start < total) {
            from = start;
            response.status = 206;
            rangeHeaders += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(total - 1) + '/'
                            + QByteArray::number(total) + "\r\n";
        }
    }
    const bool endless = repeats && total < 0;

    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        reply += "Content-Type: " + response.contentType + "\r\n";
    if (total > 0)
        reply += "Content-Length: " + QByteArray::number(total - from) + "\r\n" + rangeHeaders;
    else if (!endless)
        reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &header : response.headers)
        reply += header.first + ": " + header.second + "\r\n";
    reply += endless ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (request.method != "HEAD" && total < 0)
        reply += response.body;

    QPointer<QTcpSocket> guard(socket);
    // A few chunks in flight at a time, topped up as the client takes them.
    const QByteArray chunk = repeats ? response.endlessChunk : QByteArray();
    const auto sent = std::make_shared<qint64>(from);
    auto topUp = [guard, chunk, total, sent] {
        while (guard && !chunk.isEmpty() && guard->state() == QAbstractSocket::ConnectedState
               && guard->bytesToWrite() < 4 * chunk.size() && (total < 0 || *sent < total)) {
            const qint64 offset = *sent % chunk.size();
            const qint64 count = total < 0 ? chunk.size() - offset : qMin(chunk.size() - offset, total - *sent);
            guard->write(chunk.constData() + offset, count);
            *sent += count;
        }
    };
    if (repeats)
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    auto send = [guard, reply, topUp] {
        if (!guard)
            return;
        guard->write(reply);
        topUp();
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, send);
    else
        send();
}
