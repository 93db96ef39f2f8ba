// SPDX-License-Identifier: MIT
#ifndef TESTHTTPSERVER_H
#define TESTHTTPSERVER_H

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtNetwork/QHostAddress>

class QColor;
class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1, in the test's own event loop.
// Routes answer fixed responses, optionally after a delay; every request is
// recorded. Unknown paths get 404.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // extra headers, Set-Cookie may repeat
        int delayMs = 0;
        // Sent after the body again and again, for as long as the client
        // reads: a body without end (no Content-Length, the connection closes).
        QByteArray endlessChunk;
        // With a length, the body is instead endlessChunk again and again up
        // to that many bytes, sent with its Content-Length as the client
        // reads; a request for a range from a byte on ("Range: bytes=N-")
        // gets that part, 206.
        qint64 repeatedLength = 0;
    };
    struct Request {
        QByteArray method;
        QByteArray path; // with the query
        QByteArray target; // as sent on the request line (absolute through a proxy)
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    QString url(const QString &path = QStringLiteral("/")) const;

    void setRoute(const QByteArray &path, const Response &response);
    void setRoute(const QByteArray &path, const QByteArray &body,
                  const QByteArray &contentType = "text/html; charset=utf-8", int status = 200);

    QList<Request> requests() const { return m_requests; }
    int requestCount(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }

    // A port on 127.0.0.1 on which nothing listens.
    static quint16 closedPort();
    // A PNG of one colour, size x size pixels, to serve as a picture.
    static QByteArray solidPng(const QColor &colour, int size);

signals:
    void requestReceived(const QByteArray &path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Request &request);

    QTcpServer *m_server;
    QMap<QByteArray, Response> m_routes;
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

#endif // TESTHTTPSERVER_H
