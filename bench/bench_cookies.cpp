// SPDX-License-Identifier: MIT
// The persistent cookie jar beside Qt's plain QNetworkCookieJar doing the same
// work, in one run.
//
// Save and load: the bare side keeps its cookies the way a plain Qt program
// would, with QDataStream writing straight over the file and reading it back
// with Qt's own QVariant reader; the durable side writes the same bytes
// through QSaveFile, which flushes them to disk and renames them over the old
// file, so that a crash or a power loss leaves one whole file; the qx side is
// QCustomCookieJar (the same replace, plus the lock and the merge with other
// processes, bounded reader). A reply: a real HTTP reply
// from a local server that sets one cookie while the jar holds 1,000, through
// a QNetworkAccessManager with the plain in-memory jar or with QCustomCookieJar
// (which saves its file once the reply's turn has ended). A cookie flood: a
// page that assigns document.cookie 10,000 times in one script, in a plain
// QWebView with Qt's in-memory jar (bare), in an embedded view without a
// cookie file (nofile) and with one (file). Figures are named <figure>/bare
// and <figure>/<variant> so that scripts/bench.sh can print their ratio.

#include "TestHost.h"
#include "TestHttpServer.h"
#include <QCustomCookieJar.h>

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <memory>

namespace {

const QUrl siteUrl(QStringLiteral("http://127.0.0.1/"));

// Plain Qt: the base jar, with its list reachable for loading.
class PlainJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

QList<QNetworkCookie> makeCookies(int count)
{
    QList<QNetworkCookie> cookies;
    for (int i = 0; i < count; ++i) {
        QNetworkCookie cookie("cookie" + QByteArray::number(i), QByteArray(32, 'v') + QByteArray::number(i));
        if (i % 2)
            cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        if (i % 3 == 0)
            cookie.setHttpOnly(true);
        cookies.append(cookie);
    }
    return cookies;
}

void writeLines(QIODevice *file, const PlainJar &jar)
{
    QStringList lines;
    for (const QNetworkCookie &cookie : jar.allCookies())
        lines.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    QDataStream out(file);
    out.setVersion(QDataStream::Qt_5_4);
    out << qint32(21896) << qint32(85518344) << QVariant(lines);
}

bool plainSave(const PlainJar &jar, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    writeLines(&file, jar);
    return true;
}

// QSaveFile::commit flushes the new file to disk before the rename.
bool durableSave(const PlainJar &jar, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    writeLines(&file, jar);
    return file.commit();
}

void plainLoad(PlainJar &jar, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_4);
    qint32 word1, word2;
    QVariant lines;
    in >> word1 >> word2 >> lines;
    QList<QNetworkCookie> cookies;
    for (const QString &line : lines.toStringList())
        cookies.append(QNetworkCookie::parseCookies(line.toUtf8()));
    jar.setAllCookies(cookies);
}

enum class SaveSide {

    Bare,

    Durable,

    Qx,

};
void SaveCookies(benchmark::State &state, SaveSide side, int count)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QCustomCookieJar custom(path);
    PlainJar plain;
    custom.setCookiesFromUrl(makeCookies(count), siteUrl);
    plain.setCookiesFromUrl(makeCookies(count), siteUrl);
    for (auto _ : state) {
        const bool ok = side == SaveSide::Qx        ? custom.saveCookies()
                        : side == SaveSide::Durable ? durableSave(plain, path)
                                                    : plainSave(plain, path);
        if (!ok)
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = double(QFile(path).size());
}

void LoadCookies(benchmark::State &state, bool qx, int count)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));
    QCustomCookieJar(path).setCookiesFromUrl(makeCookies(count), siteUrl);
    int loaded = 0;
    for (auto _ : state) {
        if (qx) {
            QCustomCookieJar jar(path);
            jar.loadCookies();
            loaded = jar.getAllCookies().size();
        } else {
            PlainJar jar;
            plainLoad(jar, path);
            loaded = jar.allCookies().size();
        }
    }
    if (loaded != count)
        state.SkipWithError("wrong number of cookies loaded");
}

// One GET whose reply sets one cookie, while the jar holds 1,000 others.
void ReplySetsCookie(benchmark::State &state, bool qx)
{
    TestHttpServer server;
    if (!server.listen()) {
        state.SkipWithError("no server");
        return;
    }
    TestHttpServer::Response response;
    response.body = "ok";
    response.contentType = "text/plain";
    response.headers = { { "Set-Cookie", "session=abcdef0123456789; Path=/; HttpOnly" } };
    server.setRoute("/set", response);

    QTemporaryDir dir;
    QNetworkAccessManager manager;
    QNetworkCookieJar *jar = qx ? static_cast<QNetworkCookieJar *>(new QCustomCookieJar(dir.filePath(QStringLiteral("cookies"))))
                                : new PlainJar;
    manager.setCookieJar(jar);
    jar->setCookiesFromUrl(makeCookies(1000), QUrl(server.url()));

    const QNetworkRequest request(QUrl(server.url(QStringLiteral("/set"))));
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (reply->error() != QNetworkReply::NoError)
            state.SkipWithError("reply failed");
    }
}

const int floodCookies = 10000;

enum class FloodSide {

    Bare,

    NoFile,

    File,

};
// One script assigning document.cookie 10,000 times, then the rest of its
// event-loop turn, in which the jar saves.
void CookieFlood(benchmark::State &state, FloodSide side)
{
    TestHttpServer server;
    if (!server.listen()) {
        state.SkipWithError("no server");
        return;
    }
    server.setRoute("/flood", "<html><body>flood</body></html>");
    const QString pageUrl = server.url(QStringLiteral("/flood"));
    const QString flood = QStringLiteral("for (var i = 0; i < %1; ++i) document.cookie = 'c' + i + '=' + i + '; max-age=3600';"
                                         "document.cookie.length")
                                  .arg(floodCookies);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cookies"));

    QWebView bare;
    TestHost host;
    if (side == FloodSide::Bare) {
        QSignalSpy loaded(&bare, &QWebView::loadFinished);
        bare.load(QUrl(pageUrl));
        if (!loaded.wait(15000)) {
            state.SkipWithError("page did not load");
            return;
        }
    } else {
        if (!host.start()) {
            state.SkipWithError("host did not start");
            return;
        }
        if (side == FloodSide::File)
            host.js(QStringLiteral("v0.setCookiePath(%1)").arg(TestHost::jsString(path)));
        if (!host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(pageUrl)))) {
            state.SkipWithError("page did not load");
            return;
        }
    }
    for (auto _ : state) {
        const QVariant length = side == FloodSide::Bare ? bare.page()->mainFrame()->evaluateJavaScript(flood)
                                                        : host.viewJs(flood);
        QCoreApplication::processEvents();
        if (length.toInt() == 0)
            state.SkipWithError("no cookie was set");
    }
    if (side == FloodSide::File)
        state.counters["file bytes"] = double(QFile(path).size());
}

const bool registered = [] {
    for (const int count : { 10, 100, 1000, 10000 }) {
        for (const auto &side : { std::make_pair("bare", SaveSide::Bare), std::make_pair("durable", SaveSide::Durable),
                                  std::make_pair("qx", SaveSide::Qx) })
            benchmark::RegisterBenchmark(("SaveCookies" + std::to_string(count) + '/' + side.first).c_str(), SaveCookies,
                                         side.second, count)
                    ->Unit(benchmark::kMicrosecond);
        for (const bool qx : { false, true }) {
            const std::string side = qx ? "/qx" : "/bare";
            benchmark::RegisterBenchmark(("LoadCookies" + std::to_string(count) + side).c_str(), LoadCookies, qx, count)
                    ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const bool qx : { false, true })
        benchmark::RegisterBenchmark(qx ? "ReplySetsCookieJar1000/qx" : "ReplySetsCookieJar1000/bare", ReplySetsCookie, qx)
                ->Unit(benchmark::kMicrosecond);
    for (const auto &side : { std::make_pair("bare", FloodSide::Bare), std::make_pair("nofile", FloodSide::NoFile),
                              std::make_pair("file", FloodSide::File) })
        benchmark::RegisterBenchmark((std::string("DocumentCookieFlood10000/") + side.first).c_str(), CookieFlood, side.second)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
    return true;
}();

} // namespace
