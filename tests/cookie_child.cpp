// Helper process of the cookie tests.
//
//   cookie_child churn FILE   keeps rewriting FILE through a cookie jar; every
//                             generation g stores the same cookie set, each
//                             cookie holding g; it goes on from the generation
//                             found in FILE. Prints "ready" once its first
//                             generation is on disk, then runs until killed.
//   cookie_child host FILE DOMAIN
//                             a fresh host process: embeds a view through the
//                             real host path, points it at FILE and prints
//                             getCookie("", DOMAIN) as UTF-8.

#include "TestHost.h"
#include "network/QCustomCookieJar.h"

#include <QtCore/QTextStream>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkCookie>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

const int churnCookies = 200;
const int churnGenerations = 1000000;

int churn(const QString &path)
{
    QCustomCookieJar jar(path);
    // Go on from the generation a killed predecessor left.
    jar.loadCookies();
    const QList<QNetworkCookie> stored = jar.getAllCookies();
    const int first = stored.isEmpty() ? 0 : stored.first().value().split('-').first().toInt() + 1;
    const QUrl url(QStringLiteral("http://churn.example.com/"));
    // Long values make each save take long enough for a kill to land inside it.
    const QByteArray padding(120, 'p');
    for (int generation = first; generation < first + churnGenerations; ++generation) {
        const QByteArray value = QByteArray::number(generation) + '-' + padding;
        QList<QNetworkCookie> cookies;
        for (int i = 0; i < churnCookies; ++i)
            cookies.append(QNetworkCookie("c" + QByteArray::number(i), value));
        jar.setCookiesFromUrl(cookies, url);
        if (generation == first) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
    return 0;
}

int host(const QString &path, const QString &domain)
{
    TestHost testHost;
    if (!testHost.start())
        return 2;
    testHost.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
    const QString cookies = testHost.js(QStringLiteral("v0.getCookie('', %1)").arg(TestHost::jsString(domain))).toString();
    std::fputs(cookies.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("churn") && argc == 3) {
        QCoreApplication app(argc, argv);
        return churn(QString::fromLocal8Bit(argv[2]));
    }
    if (mode == QLatin1String("host") && argc == 4) {
        QApplication app(argc, argv);
        return host(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
    }
    std::fputs("usage: cookie_child churn FILE | host FILE DOMAIN\n", stderr);
    return 1;
}
