// SPDX-License-Identifier: MIT
#ifndef PLAYGROUNDSERVER_H
#define PLAYGROUNDSERVER_H

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtNetwork/QTcpServer>

class QTcpSocket;

// A small HTTP server on 127.0.0.1, on a port the system picks, for trying
// the panels with no network: pages that set cookies, a file a cache keeps,
// a PDF, a redirect, a slow page, a chatty console, text to find, a page with
// a picture from another host name and a download. It lives as long as its
// owner (the playground's window) and answers one request per connection.
class PlaygroundServer : public QObject
{
    Q_OBJECT

public:
    explicit PlaygroundServer(QObject *parent = nullptr);

    // http://127.0.0.1:PORT/ while listening, else empty.
    QUrl url() const;
    // Its pages: {path, what}.
    static QVariantList pages();
    // How long /slow keeps the reply back.
    static int slowMs();

private:
    struct Reply {
        QByteArray status = QByteArrayLiteral("200 OK");
        QByteArray type = QByteArrayLiteral("text/html; charset=utf-8");
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        void addHeader(const QByteArray &name, const QByteArray &value) { headers.append(qMakePair(name, value)); }
    };

    void accept();
    void readRequest(QTcpSocket *socket);
    Reply replyFor(const QByteArray &path, const QByteArray &requestHead) const;
    static void send(QTcpSocket *socket, const Reply &reply);
    QByteArray page(const QByteArray &title, const QByteArray &body) const;

    QTcpServer m_server;
    QByteArray m_pdf;
};

#endif // PLAYGROUNDSERVER_H
