// SPDX-License-Identifier: MIT
// Helper process of the cookie tests.
//
//   cookie_child churn FILE   keeps changing the cookies of FILE through a
//                             cookie jar, one generation g per event-loop
//                             turn: every cookie c<i> gets the value g, and
//                             the cookie t<g> is added. It goes on from the
//                             generation found in FILE and prints "ended g"
//                             at the start of the turn after turn g, until
//                             killed.
//   cookie_child dump FILE    loads FILE into a fresh jar and prints the full
//                             raw form of each cookie, one a line.
//   cookie_child host FILE DOMAIN
//                             a fresh host process: embeds a view through the
//                             real host path, points it at FILE and prints
//                             getCookie("", DOMAIN) as UTF-8.
//   cookie_child edit FILE DOMAIN OP...
//                             a host process whose view is pointed at FILE;
//                             prints "ready", waits for a line on its input,
//                             then runs each OP in a turn of its own (name=value
//                             sets a cookie for DOMAIN, a bare name deletes
//                             it), prints "done" and quits.
//   cookie_child quit FILE DOMAIN
//                             a host that sets the cookie q=1 for DOMAIN and
//                             quits in the same turn, leaving its view to the
//                             end of the process, as many hosts leave their
//                             windows.

#include "TestHost.h"
#include <QCustomCookieJar.h>

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkCookie>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

const int churnCookies = 200;

QString jsCall(const char *slot, const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted.append(TestHost::jsString(argument));
    return QStringLiteral("v0.%1(%2)").arg(QLatin1String(slot), quoted.join(QLatin1Char(',')));
}

void print(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int churn(const QString &path)
{
    QCustomCookieJar jar(path);
    // Go on from the generation a killed predecessor left.
    jar.loadCookies();
    int generation = 0;
    for (const QNetworkCookie &cookie : jar.getAllCookies()) {
        if (cookie.name() == "c0")
            generation = cookie.value().split('-').first().toInt() + 1;
    }
    const int first = generation;
    const QUrl url(QStringLiteral("http://churn.example.com/"));
    // Long values make each save take long enough for a kill to land inside it.
    const QByteArray padding(120, 'p');
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (generation > first)
            print("ended " + QByteArray::number(generation - 1));
        const QByteArray value = QByteArray::number(generation) + '-' + padding;
        QList<QNetworkCookie> cookies;
        for (int i = 0; i < churnCookies; ++i)
            cookies.append(QNetworkCookie("c" + QByteArray::number(i), value));
        cookies.append(QNetworkCookie("t" + QByteArray::number(generation), "1"));
        jar.setCookiesFromUrl(cookies, url);
        ++generation;
    });
    turn.start(0);
    return QCoreApplication::exec();
}

int dump(const QString &path)
{
    QCustomCookieJar jar(path);
    jar.loadCookies();
    for (const QNetworkCookie &cookie : jar.getAllCookies())
        print(cookie.toRawForm(QNetworkCookie::Full));
    return 0;
}

bool startHost(TestHost &host, const QString &path)
{
    if (!host.start())
        return false;
    host.js(jsCall("setCookiePath", { path }));
    return true;
}

int hostCookies(const QString &path, const QString &domain)
{
    TestHost host;
    if (!startHost(host, path))
        return 2;
    const QString cookies = host.js(jsCall("getCookie", { QString(), domain })).toString();
    std::fputs(cookies.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

int edit(const QString &path, const QString &domain, const QStringList &operations)
{
    TestHost host;
    if (!startHost(host, path))
        return 2;
    print("ready");
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    for (const QString &operation : operations) {
        const int equals = operation.indexOf(QLatin1Char('='));
        if (equals < 0)
            host.js(jsCall("deleteCookie", { operation, domain }));
        else
            host.js(jsCall("setCookie", { operation.left(equals), operation.mid(equals + 1), domain }));
        QTest::qWait(1);
    }
    print("done");
    return 0;
}

int quitWithoutTeardown(const QString &path, const QString &domain)
{
    TestHost *host = new TestHost;
    if (!startHost(*host, path))
        return 2;
    QTimer::singleShot(0, host, [host, domain] {
        host->js(jsCall("setCookie", { QStringLiteral("q"), QStringLiteral("1"), domain }));
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == QLatin1String("churn") && argc == 3) {
        QCoreApplication app(argc, argv);
        return churn(path);
    }
    if (mode == QLatin1String("dump") && argc == 3) {
        QCoreApplication app(argc, argv);
        return dump(path);
    }
    if (argc < 4) {
        std::fputs("usage: cookie_child churn FILE | dump FILE | host FILE DOMAIN | edit FILE DOMAIN OP... | quit FILE DOMAIN\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    const QString argument = QString::fromUtf8(argv[3]);
    if (mode == QLatin1String("host") && argc == 4)
        return hostCookies(path, argument);
    if (mode == QLatin1String("quit") && argc == 4)
        return quitWithoutTeardown(path, argument);
    if (mode == QLatin1String("edit")) {
        QStringList operations;
        for (int i = 4; i < argc; ++i)
            operations.append(QString::fromUtf8(argv[i]));
        return edit(path, argument, operations);
    }
    return 1;
}
