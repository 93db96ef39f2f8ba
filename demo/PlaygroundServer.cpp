// SPDX-License-Identifier: MIT
#include "PlaygroundServer.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtNetwork/QTcpSocket>

namespace {

// A request head larger than this is no request of a browser's.
const int maxHeadBytes = 64 * 1024;
// A connection that says nothing for this long is dropped.
const int idleMs = 10000;

QByteArray makePdf()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setTitle(QStringLiteral("QxWebkit playground"));
        writer.setCreator(QStringLiteral("qxwebkit-demo"));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(18);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignCenter,
                         QStringLiteral("A PDF from the playground's own server"));
    }
    return buffer.data();
}

} // namespace

PlaygroundServer::PlaygroundServer(QObject *parent)
    : QObject(parent)
    , m_pdf(makePdf())
{
    connect(&m_server, &QTcpServer::newConnection, this, &PlaygroundServer::accept);
    // Loopback only: the pages are for this machine's playground alone.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qWarning("qxwebkit-demo: the local server could not listen: %s", qPrintable(m_server.errorString()));
}

QUrl PlaygroundServer::url() const
{
    if (!m_server.isListening())
        return QUrl();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

QVariantList PlaygroundServer::pages()
{
    const auto entry = [](const char *path, const char *what) {
        return QVariantMap { { QStringLiteral("path"), QString::fromLatin1(path) }, { QStringLiteral("what"), QString::fromUtf8(what) } };
    };
    return QVariantList {
        entry("/cookies", "sets two cookies (Set-Cookie), one of them HttpOnly"),
        entry("/cached", "a page a cache keeps for an hour (Cache-Control: max-age)"),
        entry("/document.pdf", "a PDF"),
        entry("/redirect", "a redirect (302) to /cookies"),
        entry("/slow", "answers after three seconds"),
        entry("/console", "console calls and a script error nobody catches"),
        entry("/find", "text to find"),
        entry("/pictures", "pictures from two host names, for request rules"),
        entry("/headers", "the request headers the server got"),
        entry("/download", "a file sent as an attachment"),
        entry("/popup", "a sign-in popup (window.open) that tells its opener and closes itself"),
        entry("/where", "asks for the position (geolocation)"),
        entry("/notify", "asks to show notifications, then shows one"),
        entry("/prompt", "asks a question with prompt()"),
    };
}

int PlaygroundServer::slowMs()
{
    return 3000;
}

void PlaygroundServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(idleMs, socket, [socket] {
            if (socket->property("answered").isNull())
                socket->abort();
        });
    }
}

void PlaygroundServer::readRequest(QTcpSocket *socket)
{
    if (!socket->property("answered").isNull())
        return;
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > maxHeadBytes)
            socket->abort();
        else
            socket->setProperty("head", head);
        return;
    }
    head.truncate(end);
    socket->setProperty("answered", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray path = requestLine.value(1);
    const Reply reply = replyFor(path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?')), head);
    if (path.startsWith("/slow")) {
        const QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(slowMs(), this, [guarded, reply] {
            if (guarded)
                send(guarded, reply);
        });
        return;
    }
    send(socket, reply);
}

void PlaygroundServer::send(QTcpSocket *socket, const Reply &reply)
{
    QByteArray out = "HTTP/1.1 " + reply.status + "\r\nContent-Type: " + reply.type
                     + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto &header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    out += "\r\n" + reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

QByteArray PlaygroundServer::page(const QByteArray &title, const QByteArray &body) const
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title
           + "</title><style>body { font: 14px 'DejaVu Sans', sans-serif; margin: 16px; }"
             " code { background: #eef; }</style></head><body><h2>"
           + title + "</h2>" + body
           + "<p><a href=\"/\">all pages of the local server</a></p></body></html>";
}

PlaygroundServer::Reply PlaygroundServer::replyFor(const QByteArray &path, const QByteArray &requestHead) const
{
    Reply reply;
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
    if (path == "/") {
        QByteArray list;
        for (const QVariant &entry : pages()) {
            const QVariantMap page = entry.toMap();
            const QByteArray at = page.value(QStringLiteral("path")).toString().toUtf8();
            list += "<li><a href=\"" + at + "\">" + at + "</a>: " + page.value(QStringLiteral("what")).toString().toUtf8() + "</li>";
        }
        reply.body = page("Local server", "<ul>" + list + "</ul>");
    } else if (path == "/cookies") {
        reply.addHeader("Set-Cookie", "flavour=oat; Path=/; Max-Age=3600");
        reply.addHeader("Set-Cookie", "session=" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "; Path=/; HttpOnly");
        reply.body = page("Cookies", "<p>This reply set <code>flavour=oat</code> (for an hour) and an HttpOnly"
                                     " <code>session</code> cookie.</p><p>The page sees: <code id=\"seen\"></code></p>"
                                     "<script>document.getElementById('seen').textContent = document.cookie;</script>");
    } else if (path == "/cached") {
        reply.addHeader("Cache-Control", "max-age=3600");
        reply.addHeader("Last-Modified", QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1());
        reply.body = page("Cached", "<p>Made at <code>" + now + "</code>: while the cache keeps it, this time stays.</p>");
    } else if (path == "/document.pdf") {
        reply.type = "application/pdf";
        reply.body = m_pdf;
    } else if (path == "/redirect") {
        reply.status = "302 Found";
        reply.addHeader("Location", "/cookies");
        reply.body = page("Redirect", "<p>On to <a href=\"/cookies\">/cookies</a>.</p>");
    } else if (path == "/slow") {
        reply.body = page("Slow", "<p>Sent " + QByteArray::number(slowMs() / 1000) + " seconds late, at <code>" + now + "</code>.</p>");
    } else if (path == "/console") {
        reply.body = page("Console", "<p>This page called <code>console.log</code>, <code>console.warn</code> and"
                                     " <code>console.error</code>, then threw an error nobody caught.</p>"
                                     "<script>console.log('hello from', location.pathname, { items: 2 });"
                                     " console.warn('%s items left', 3); console.error('something failed');"
                                     " undefinedFunction();</script>");
    } else if (path == "/find") {
        reply.body = page("Find", "<p>Apple, apple pie, pineapple. An Apple a day.</p>"
                                  "<p>Apples and pears; the apple tree.</p>");
    } else if (path == "/pictures") {
        const QByteArray other = "http://localhost:" + QByteArray::number(m_server.serverPort());
        const QByteArray second = "<img src=\"" + other + "/ads/banner.svg\" width=\"60\" height=\"40\" alt=\"from localhost\">";
        reply.body = page("Pictures", "<p><img src=\"/picture.svg\" width=\"60\" height=\"40\" alt=\"from 127.0.0.1\"> " + second
                                              + "</p><p>The second picture comes from <code>localhost</code>, under <code>/ads/</code>:"
                                                " block the host or the pattern <code>*/ads/*</code> and it goes.</p>");
    } else if (path == "/picture.svg" || path == "/ads/banner.svg") {
        reply.type = "image/svg+xml";
        reply.body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"40\"><rect width=\"60\" height=\"40\" fill=\""
                     + QByteArray(path == "/picture.svg" ? "#2f6fd6" : "#d62f2f") + "\"/></svg>";
    } else if (path == "/headers") {
        reply.type = "text/plain; charset=utf-8";
        reply.body = requestHead + "\r\n";
    } else if (path == "/download") {
        reply.type = "text/plain; charset=utf-8";
        reply.addHeader("Content-Disposition", "attachment; filename=\"playground-notes.txt\"");
        reply.body = "Notes from the playground's local server.\n";
    } else if (path == "/popup") {
        reply.body = page("Popup", "<p id=\"out\">signing in \xe2\x80\xa6</p>"
                                   "<script>window.addEventListener('message', function (e) {"
                                   " document.getElementById('out').textContent = 'Signed in as ' + e.data; });"
                                   " window.open('/signin', 'signin', 'width=400,height=300');</script>");
    } else if (path == "/signin") {
        reply.body = page("Sign in", "<p>Signed in.</p><script>if (window.opener) {"
                                     " window.opener.postMessage('kiosk', '*'); setTimeout(function () { window.close(); }, 500); }</script>");
    } else if (path == "/where") {
        reply.body = page("Where", "<p id=\"out\">asking for the position \xe2\x80\xa6</p>"
                                   "<script>navigator.geolocation.getCurrentPosition(function () {"
                                   " document.getElementById('out').textContent = 'located'; }, function (e) {"
                                   " document.getElementById('out').textContent = 'no position (' + e.code + ')'; });</script>");
    } else if (path == "/notify") {
        reply.body = page("Notify", "<p id=\"out\">asking to notify \xe2\x80\xa6</p>"
                                    "<script>Notification.requestPermission(function (permission) {"
                                    " document.getElementById('out').textContent = 'permission: ' + permission;"
                                    " if (permission === 'granted') new Notification('Build finished', { body: '3 warnings' }); });</script>");
    } else if (path == "/prompt") {
        reply.body = page("Prompt", "<p id=\"out\"></p><script>document.getElementById('out').textContent ="
                                    " 'Answer: ' + prompt('Your name?', 'guest');</script>");
    } else {
        reply.status = "404 Not Found";
        reply.body = page("Not found", "<p>The local server has no such page.</p>");
    }
    return reply;
}
