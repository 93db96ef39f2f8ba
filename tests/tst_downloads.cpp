// SPDX-License-Identifier: MIT
#include "Compression.h"
#include "FileSizeLimit.h"
#include "ProcessMemory.h"
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QxHostCompanion.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWebKitWidgets/QWebView>

namespace {

// A body of bytes that tells its pieces apart, made as it is sent.
QByteArray pattern()
{
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i % 251);
    return chunk;
}

TestHttpServer::Response attachment(const QByteArray &disposition, const QByteArray &body = "0123456789",
                                    const QByteArray &type = "application/octet-stream")
{
    TestHttpServer::Response response;
    response.contentType = type;
    response.body = body;
    if (!disposition.isEmpty())
        response.headers.append(qMakePair(QByteArray("Content-Disposition"), disposition));
    return response;
}

TestHttpServer::Response generated(qint64 length)
{
    TestHttpServer::Response response = attachment("attachment; filename=\"big.bin\"", QByteArray());
    response.endlessChunk = pattern();
    response.repeatedLength = length < 0 ? 0 : length;
    return response;
}

// The address sanitizer keeps freed memory aside before it reuses it: a flat
// reader's peak grows by as much as its quarantine holds (256 MiB unless
// ASAN_OPTIONS sets quarantine_size_mb; the sanitizer build sets 32 for this
// test).
#if defined(__SANITIZE_ADDRESS__)
#define QX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_ADDRESS_SANITIZER 1
#endif
#endif

qint64 setAsideMb()
{
#ifdef QX_ADDRESS_SANITIZER
    qint64 quarantine = 256;
    for (const QByteArray &option : qgetenv("ASAN_OPTIONS").split(':')) {
        if (option.startsWith("quarantine_size_mb="))
            quarantine = option.mid(int(qstrlen("quarantine_size_mb="))).toLongLong();
    }
    return quarantine;
#else
    return 0;
#endif
}

// Every name in dir, hidden ones too.
QStringList entries(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class tst_Downloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // First, while the process's peak is still that of a host at rest.
    void largeBodyKeepsMemoryFlat();
    void requested_data();
    void requested();
    void target_data();
    void target();
    void declined();
    void cancelledMidway();
    void unanswered();
    void withoutHandler();
    void diskFillsUp();
    void startedByHost();
    void compressedPastTheReplyBound();
    void typedForCppHosts();
    void followsPageRenewal();
    // Last: the view goes.
    void viewGoesMidway();

private:
    // Has the page shown in v0 go to path, and waits for the request.
    bool request(const QByteArray &path);
    QString js(const QString &script) { return m_host->js(script).toString(); }
    QString fill(QString script) const
    {
        return script.replace(QLatin1String("%DIR%"), m_target->path()).replace(QLatin1String("%SERVER%/"), m_server.url());
    }
    bool stillShown();

    TestHttpServer m_server;
    QScopedPointer<TestHost> m_host;
    QScopedPointer<QTemporaryDir> m_target;
};

void tst_Downloads::initTestCase()
{
    QVERIFY(m_server.listen());
    m_server.setRoute("/shown", "<title>shown</title><p>the page that stays</p>");
    m_server.setRoute("/report", attachment("attachment; filename=\"report.pdf\"", "%PDF report", "application/pdf"));
    m_server.setRoute("/huge", generated(qint64(300) << 20));
    m_server.setRoute("/big", generated(qint64(48) << 20));
    m_server.setRoute("/endless", generated(-1));
    m_server.setRoute("/climb", attachment("attachment; filename=\"../../climb.txt\"", "%PDF report"));

    m_host.reset(new TestHost);
    QVERIFY(m_host->start(1));
    QVERIFY(m_host->js(QStringLiteral(
            "window.dl = { requested: [], progress: [], finished: [], failed: [] };"
            "window.answer = null;"
            "window.onRequested = function (sender, id, url, fileName, mimeType, size) {"
            "  dl.requested.push({ id: id, url: url, fileName: fileName, mimeType: mimeType, size: size,"
            "                      same: sender.qxtestName === v0.qxtestName });"
            "  if (answer) answer(id, fileName); };"
            "v0.companion.onDownloadRequested.connect(onRequested);"
            "v0.companion.onDownloadProgress.connect(function (sender, id, received, total) {"
            "  dl.progress.push({ id: id, received: received, total: total }); });"
            "v0.companion.onDownloadFinished.connect(function (sender, id, path) { dl.finished.push({ id: id, path: path }); });"
            "v0.companion.onDownloadFailed.connect(function (sender, id, reason) { dl.failed.push({ id: id, reason: reason }); });"
            "true")).toBool());
}

void tst_Downloads::init()
{
    m_target.reset(new QTemporaryDir);
    QVERIFY(m_target->isValid());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/shown"))))));
    m_host->js(QStringLiteral("dl = { requested: [], progress: [], finished: [], failed: [] }; answer = null; qxtest.clear()"));
}

void tst_Downloads::cleanup()
{
    // Nothing is left running for the next test.
    if (m_host->view())
        m_host->js(QStringLiteral("dl.requested.forEach(function (r) {"
                              "  if (!dl.finished.concat(dl.failed).some(function (e) { return e.id === r.id; }))"
                              "    v0.companion.cancelDownload(r.id); })"));
}

bool tst_Downloads::request(const QByteArray &path)
{
    // From the page shown, as a link would (nav, through QWebFrame::setUrl,
    // empties the frame before it loads anything).
    m_host->viewJs(QStringLiteral("location.href = %1").arg(TestHost::jsString(m_server.url(QString::fromLatin1(path)))));
    return m_host->waitFor(QStringLiteral("dl.requested.length === 1"));
}

bool tst_Downloads::stillShown()
{
    return m_host->viewJs(QStringLiteral("document.title")).toString() == QLatin1String("shown")
            && m_host->viewJs(QStringLiteral("location.href")).toString() == m_server.url(QStringLiteral("/shown"));
}

void tst_Downloads::largeBodyKeepsMemoryFlat()
{
    const qint64 size = qint64(300) << 20;
    const qint64 before = ProcessMemory::peakMb();
    QVERIFY(before > 0);
    m_host->js(fill(QStringLiteral("answer = function (id) { v0.companion.acceptDownload(id, '%DIR%'); }")));
    QVERIFY(request("/huge"));
    QCOMPARE(m_host->js(QStringLiteral("dl.requested[0].size")).toLongLong(), size);
    QVERIFY(m_host->waitFor(QStringLiteral("dl.finished.length + dl.failed.length === 1"), 120000));
    QCOMPARE(js(QStringLiteral("dl.failed.length ? dl.failed[0].reason : dl.finished[0].path")),
             m_target->filePath(QStringLiteral("big.bin")));
    const qint64 growth = ProcessMemory::peakMb() - before;
    QVERIFY2(growth < 100 + setAsideMb(), qPrintable(QStringLiteral("the peak grew by %1 MiB").arg(growth)));

    // Progress on the way, the last one the whole.
    QVERIFY(m_host->js(QStringLiteral("dl.progress.length")).toInt() > 0);
    QCOMPARE(m_host->js(QStringLiteral("dl.progress[dl.progress.length - 1].received")).toLongLong(), size);
    QCOMPARE(m_host->js(QStringLiteral("dl.progress[dl.progress.length - 1].total")).toLongLong(), size);
    // Every byte, in order.
    QFile file(m_target->filePath(QStringLiteral("big.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), size);
    const QByteArray chunk = pattern();
    for (qint64 at = 0; at < size; at += chunk.size())
        QVERIFY2(file.read(chunk.size()) == chunk, qPrintable(QString::number(at)));
    QCOMPARE(entries(m_target->path()), QStringList { QStringLiteral("big.bin") });
    QVERIFY(stillShown());
}

void tst_Downloads::requested_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("mimeType");

    const QByteArray binary = "application/octet-stream";
    QTest::newRow("filename") << QByteArray("/a") << QByteArray("attachment; filename=\"report.pdf\"")
                              << QByteArray("application/pdf") << "report.pdf" << "application/pdf";
    QTest::newRow("filename as a token") << QByteArray("/a") << QByteArray("attachment; filename=rates.csv")
                                         << QByteArray("text/csv; charset=utf-8") << "rates.csv" << "text/csv";
    QTest::newRow("quoted-pair") << QByteArray("/a") << QByteArray("attachment; filename=\"say \\\"hi\\\".txt\"") << binary
                                 << "say \"hi\".txt" << "application/octet-stream";
    QTest::newRow("filename* in UTF-8") << QByteArray("/a") << QByteArray("attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf")
                                        << binary << "\u20ac rates.pdf" << "application/octet-stream";
    QTest::newRow("filename* ahead of filename")
            << QByteArray("/a") << QByteArray("attachment; filename=\"naive.txt\"; filename*=utf-8''na%C3%AFve.txt") << binary
            << "na\u00efve.txt" << "application/octet-stream";
    QTest::newRow("filename* in ISO-8859-1") << QByteArray("/a") << QByteArray("attachment; filename*=iso-8859-1'en'%A3%20rates.txt")
                                             << binary << "\u00a3 rates.txt" << "application/octet-stream";
    QTest::newRow("filename* of an unknown charset falls back")
            << QByteArray("/a") << QByteArray("attachment; filename=\"plain.txt\"; filename*=x-klingon''abc") << binary
            << "plain.txt" << "application/octet-stream";
    QTest::newRow("UTF-8 bytes in filename") << QByteArray("/a") << QByteArray("attachment; filename=\"r\xc3\xa9sum\xc3\xa9.pdf\"")
                                             << binary << "r\u00e9sum\u00e9.pdf" << "application/octet-stream";
    QTest::newRow("a path up and out") << QByteArray("/a") << QByteArray("attachment; filename=\"../../.bashrc\"") << binary
                                       << "bashrc" << "application/octet-stream";
    QTest::newRow("an absolute path") << QByteArray("/a") << QByteArray("attachment; filename=\"/etc/passwd\"") << binary
                                      << "etc_passwd" << "application/octet-stream";
    QTest::newRow("backslashes") << QByteArray("/a") << QByteArray("attachment; filename=\"..\\\\..\\\\evil.exe\"") << binary
                                 << "evil.exe" << "application/octet-stream";
    QTest::newRow("dots and controls") << QByteArray("/a") << QByteArray("attachment; filename*=UTF-8''a%01b..%E2%80%AEtxt.exe")
                                       << binary << "ab.txt.exe" << "application/octet-stream";
    QTest::newRow("only dots, named by the URL") << QByteArray("/files/data.bin") << QByteArray("attachment; filename=\"..\"")
                                                 << binary << "data.bin" << "application/octet-stream";
    QTest::newRow("attachment the view could show, named by the URL")
            << QByteArray("/files/page.html") << QByteArray("attachment") << QByteArray("text/html") << "page.html"
            << "text/html";
    QTest::newRow("a type the view cannot show") << QByteArray("/files/r%C3%A9sum%C3%A9.bin") << QByteArray() << binary
                                                 << "r\u00e9sum\u00e9.bin" << "application/octet-stream";
    QTest::newRow("no name anywhere") << QByteArray("/files/") << QByteArray() << binary << "download"
                                      << "application/octet-stream";
}

void tst_Downloads::requested()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, disposition);
    QFETCH(QByteArray, type);
    QFETCH(QString, fileName);
    QFETCH(QString, mimeType);

    m_server.setRoute(path, attachment(disposition, "0123456789", type));
    QVERIFY(request(path));
    QVERIFY(m_host->js(QStringLiteral("dl.requested[0].same")).toBool());
    QCOMPARE(js(QStringLiteral("dl.requested[0].url")), QUrl(m_server.url(QString::fromLatin1(path))).toString());
    QCOMPARE(js(QStringLiteral("dl.requested[0].fileName")), fileName);
    QCOMPARE(js(QStringLiteral("dl.requested[0].mimeType")), mimeType);
    QCOMPARE(m_host->js(QStringLiteral("dl.requested[0].size")).toInt(), 10);
    QVERIFY(m_host->js(QStringLiteral("v0.companion.declineDownload(dl.requested[0].id)")).toBool());
    QVERIFY(stillShown());
}

void tst_Downloads::target_data()
{
    QTest::addColumn<QString>("into");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("saved");

    QTest::newRow("a directory") << "" << QStringList() << false << "report.pdf";
    QTest::newRow("a directory where the name is taken") << "" << QStringList { "report.pdf" } << false << "report (1).pdf";
    QTest::newRow("a directory where two names are taken")
            << "" << QStringList { "report.pdf", "report (1).pdf" } << false << "report (2).pdf";
    QTest::newRow("a directory, replacing") << "" << QStringList { "report.pdf" } << true << "report.pdf";
    QTest::newRow("a path") << "kept.tar.gz" << QStringList() << false << "kept.tar.gz";
    QTest::newRow("a path that is taken") << "kept.tar.gz" << QStringList { "kept.tar.gz" } << false << "kept (1).tar.gz";
    QTest::newRow("a path, replacing") << "kept.tar.gz" << QStringList { "kept.tar.gz" } << true << "kept.tar.gz";
    QTest::newRow("a dangling link is taken") << "link" << QStringList { "link>" } << false << "link (1)";
    QTest::newRow("a name that climbs out stays in") << "" << QStringList() << true << "climb.txt";
}

void tst_Downloads::target()
{
    QFETCH(QString, into);
    QFETCH(QStringList, existing);
    QFETCH(bool, overwrite);
    QFETCH(QString, saved);

    QStringList expected { saved };
    for (const QString &name : existing) {
        if (name.endsWith(QLatin1Char('>'))) {
            QVERIFY(QFile::link(m_target->filePath(QStringLiteral("nowhere")), m_target->filePath(name.chopped(1))));
            expected.append(name.chopped(1));
            continue;
        }
        QFile file(m_target->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
        expected.append(name);
    }
    expected.removeDuplicates();
    expected.sort();

    const QByteArray route = saved == QLatin1String("climb.txt") ? "/climb" : "/report";
    QVERIFY(request(route));
    // Answered after the handler has returned.
    QVERIFY(m_host->js(QStringLiteral("v0.companion.acceptDownload(dl.requested[0].id, %1, %2)")
                               .arg(TestHost::jsString(m_target->filePath(into)), overwrite ? "true" : "false")).toBool());
    QVERIFY(m_host->waitFor(QStringLiteral("dl.finished.length + dl.failed.length === 1")));
    QCOMPARE(js(QStringLiteral("dl.failed.length ? dl.failed[0].reason : dl.finished[0].path")), m_target->filePath(saved));
    QCOMPARE(contents(m_target->filePath(saved)), QByteArray("%PDF report"));
    for (const QString &name : existing) {
        if (name != saved && !name.endsWith(QLatin1Char('>')))
            QCOMPARE(contents(m_target->filePath(name)), QByteArray("old"));
    }
    QCOMPARE(entries(m_target->path()), expected);
    QVERIFY(!QFile::exists(m_target->filePath(QStringLiteral("../climb.txt"))));
    QVERIFY(stillShown());
}

void tst_Downloads::declined()
{
    QVERIFY(request("/big"));
    const int id = m_host->js(QStringLiteral("dl.requested[0].id")).toInt();
    QVERIFY(m_host->js(QStringLiteral("v0.companion.declineDownload(%1)").arg(id)).toBool());
    QVERIFY(m_host->waitFor(QStringLiteral("dl.failed.length === 1")));
    QCOMPARE(js(QStringLiteral("dl.failed[0].reason")), QStringLiteral("declined"));
    QCOMPARE(m_host->js(QStringLiteral("dl.failed[0].id")).toInt(), id);
    // Once answered, it takes no other answer.
    QVERIFY(!m_host->js(fill(QStringLiteral("v0.companion.acceptDownload(%1, '%DIR%')").arg(id))).toBool());
    QVERIFY(!m_host->js(QStringLiteral("v0.companion.cancelDownload(%1)").arg(id)).toBool());
    QTest::qWait(100);
    QCOMPARE(m_host->js(QStringLiteral("dl.finished.length + dl.progress.length")).toInt(), 0);
    QVERIFY(entries(m_target->path()).isEmpty());
    QVERIFY(stillShown());
}

void tst_Downloads::cancelledMidway()
{
    m_host->js(fill(QStringLiteral("answer = function (id) { v0.companion.acceptDownload(id, '%DIR%'); }")));
    QVERIFY(request("/endless"));
    QVERIFY(m_host->waitFor(QStringLiteral("dl.progress.length > 0")));
    QCOMPARE(entries(m_target->path()).size(), 1);
    QVERIFY(entries(m_target->path()).constFirst().endsWith(QLatin1String(".part")));
    QVERIFY(m_host->js(QStringLiteral("v0.companion.cancelDownload(dl.requested[0].id)")).toBool());
    QVERIFY(m_host->waitFor(QStringLiteral("dl.failed.length === 1")));
    QCOMPARE(js(QStringLiteral("dl.failed[0].reason")), QStringLiteral("cancelled"));
    QTest::qWait(100);
    QCOMPARE(m_host->js(QStringLiteral("dl.finished.length")).toInt(), 0);
    QVERIFY(entries(m_target->path()).isEmpty());
    QVERIFY(stillShown());
}

void tst_Downloads::unanswered()
{
    m_host->js(QStringLiteral("v0.companion.setDownloadTimeout(100)"));
    QVERIFY(request("/report"));
    QVERIFY(m_host->waitFor(QStringLiteral("dl.failed.length === 1"), 5000));
    m_host->js(QStringLiteral("v0.companion.setDownloadTimeout(30000)"));
    QCOMPARE(js(QStringLiteral("dl.failed[0].reason")), QStringLiteral("no answer"));
    QVERIFY(!m_host->js(fill(QStringLiteral("v0.companion.acceptDownload(dl.requested[0].id, '%DIR%')"))).toBool());
    QVERIFY(entries(m_target->path()).isEmpty());
    QVERIFY(stillShown());
}

void tst_Downloads::withoutHandler()
{
    // As before downloads: the reply is read to its end, the host hears of it
    // through onFinished, and nothing is kept.
    m_host->js(QStringLiteral("v0.companion.onDownloadRequested.disconnect(onRequested)"));
    m_host->viewJs(QStringLiteral("location.href = %1").arg(TestHost::jsString(m_server.url(QStringLiteral("/report")))));
    const bool finished = m_host->waitFor(QStringLiteral("qxtest.all('onFinished').some(function (e) { return /report$/.test(e.args[0]); })"));
    m_host->js(QStringLiteral("v0.companion.onDownloadRequested.connect(onRequested)"));
    QVERIFY(finished);
    QCOMPARE(m_host->js(QStringLiteral("dl.requested.length")).toInt(), 0);
    QVERIFY(stillShown());
}

void tst_Downloads::diskFillsUp()
{
    m_host->js(fill(QStringLiteral("answer = function (id) { v0.companion.acceptDownload(id, '%DIR%'); }")));
    {
        FileSizeLimit limit(4 << 20);
        QVERIFY(limit.isActive());
        QVERIFY(request("/big"));
        QVERIFY(m_host->waitFor(QStringLiteral("dl.finished.length + dl.failed.length === 1"), 30000));
    }
    QCOMPARE(m_host->js(QStringLiteral("dl.finished.length")).toInt(), 0);
    const QString reason = js(QStringLiteral("dl.failed[0].reason"));
    QVERIFY2(reason.startsWith(QLatin1String("the file cannot be written (")), qPrintable(reason));
    // Neither the final name nor the partial file.
    QVERIFY(entries(m_target->path()).isEmpty());
    QVERIFY(stillShown());
}

void tst_Downloads::startedByHost()
{
    TestHttpServer::Response moved;
    moved.status = 302;
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/report")));
    m_server.setRoute("/moved", moved);
    m_server.clearRequests();
    QTemporaryDir cookies;
    QVERIFY(cookies.isValid());
    m_host->js(QStringLiteral("v0.setCookiePath(%1); v0.setCookie('session', 'abc', '127.0.0.1')")
                       .arg(TestHost::jsString(cookies.filePath(QStringLiteral("cookies.dat")))));

    // Into a directory, named by the answer at the end of a redirect.
    const int id = m_host->js(fill(QStringLiteral("v0.companion.download('%SERVER%/moved', '%DIR%/')"))).toInt();
    QVERIFY(id > 0);
    QVERIFY(m_host->waitFor(QStringLiteral("dl.finished.length + dl.failed.length === 1")));
    QCOMPARE(m_host->js(QStringLiteral("dl.finished[0] && dl.finished[0].id")).toInt(), id);
    QCOMPARE(js(QStringLiteral("dl.finished[0].path")), m_target->filePath(QStringLiteral("report.pdf")));
    QCOMPARE(contents(m_target->filePath(QStringLiteral("report.pdf"))), QByteArray("%PDF report"));
    // The host chose: nothing is asked.
    QCOMPARE(m_host->js(QStringLiteral("dl.requested.length")).toInt(), 0);
    // With what the view's own requests carry.
    const QList<TestHttpServer::Request> requests = m_server.requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.last().path, QByteArray("/report"));
    QVERIFY(requests.last().headers.value("cookie").contains("session=abc"));
    QCOMPARE(QString::fromUtf8(requests.last().headers.value("user-agent")),
             m_host->viewJs(QStringLiteral("navigator.userAgent")).toString());

    // To a path; a server's error leaves nothing.
    const int second = m_host->js(fill(QStringLiteral("v0.companion.download('%SERVER%/report', '%DIR%/second.pdf')"))).toInt();
    const int missing = m_host->js(fill(QStringLiteral("v0.companion.download('%SERVER%/missing', '%DIR%/missing.pdf')"))).toInt();
    QVERIFY(second > id && missing > second);
    QVERIFY(m_host->waitFor(QStringLiteral("dl.finished.length + dl.failed.length === 3")));
    QCOMPARE(js(QStringLiteral("dl.finished[1].path")), m_target->filePath(QStringLiteral("second.pdf")));
    QCOMPARE(m_host->js(QStringLiteral("dl.failed[0].id")).toInt(), missing);
    QCOMPARE(js(QStringLiteral("dl.failed[0].reason")), QStringLiteral("the server answered 404 Not Found"));
    QCOMPARE(entries(m_target->path()), (QStringList { QStringLiteral("report.pdf"), QStringLiteral("second.pdf") }));

    // Refused at once.
    QCOMPARE(m_host->js(fill(QStringLiteral("v0.companion.download('no url', '%DIR%')"))).toInt(), 0);
    QCOMPARE(m_host->js(fill(QStringLiteral("v0.companion.download('%SERVER%/report', '%DIR%/missing/x.pdf')"))).toInt(), 0);
    QVERIFY(stillShown());
}

void tst_Downloads::compressedPastTheReplyBound()
{
    // 80 MiB once inflated, more than any other reply may hold.
    const QByteArray piece = pattern().repeated(16);
    TestHttpServer::Response packed = attachment("attachment; filename=\"packed.bin\"",
                                                 Compression::compress(piece, Compression::Format::Gzip, 80));
    packed.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    m_server.setRoute("/packed", packed);
    // It inflates past 200:1, where every compressed body is cut by default,
    // a download's too: a bomb would fill the disk.
    QVERIFY(m_host->js(fill(QStringLiteral("v0.companion.download('%SERVER%/packed', '%DIR%')"))).toInt() > 0);
    QVERIFY(m_host->waitFor(QStringLiteral("dl.finished.length + dl.failed.length === 1"), 30000));
    QCOMPARE(js(QStringLiteral("dl.failed[0].reason")), QStringLiteral("Reply body inflates to more than 200 times its size"));
    QVERIFY(!QFile::exists(m_target->filePath(QStringLiteral("packed.bin"))));
    // A host that expects such files raises the ratio.
    m_host->js(QStringLiteral("dl.failed = []"));
    QVERIFY(m_host->js(QStringLiteral("v0.companion.setReplyLimits({ inflationRatio: 100000 })")).toBool());
    const int id = m_host->js(fill(QStringLiteral("v0.companion.download('%SERVER%/packed', '%DIR%')"))).toInt();
    QVERIFY(id > 0);
    QVERIFY(m_host->waitFor(QStringLiteral("dl.finished.length + dl.failed.length === 1"), 30000));
    QCOMPARE(js(QStringLiteral("dl.failed.length ? dl.failed[0].reason : dl.finished[0].path")),
             m_target->filePath(QStringLiteral("packed.bin")));
    QFile file(m_target->filePath(QStringLiteral("packed.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), qint64(80) * piece.size());
    QVERIFY(file.read(piece.size()) == piece);
    QVERIFY(file.seek(file.size() - piece.size()));
    QVERIFY(file.read(piece.size()) == piece);
}

void tst_Downloads::typedForCppHosts()
{
    QxHostCompanion typed(m_host->view());
    QVERIFY(typed.isValid());
    const QString dir = m_target->path();
    connect(&typed, &QxHostCompanion::onDownloadRequested, this,
            [&typed, dir](QObject *, int id, const QString &, const QString &fileName, const QString &, qint64 size) {
                QCOMPARE(fileName, QStringLiteral("report.pdf"));
                QCOMPARE(size, qint64(11));
                QVERIFY(typed.acceptDownload(id, dir));
            });
    QSignalSpy progress(&typed, &QxHostCompanion::onDownloadProgress);
    QSignalSpy finished(&typed, &QxHostCompanion::onDownloadFinished);
    QSignalSpy failed(&typed, &QxHostCompanion::onDownloadFailed);
    QVERIFY(request("/report"));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<QObject *>(), m_host->view());
    QCOMPARE(finished.at(0).at(2).toString(), m_target->filePath(QStringLiteral("report.pdf")));
    QCOMPARE(progress.last().at(2).toLongLong(), qint64(11));

    const int id = typed.download(m_server.url(QStringLiteral("/report")), dir);
    QVERIFY(id > 0);
    QVERIFY(typed.cancelDownload(id));
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(1).toInt(), id);
    QCOMPARE(failed.at(0).at(2).toString(), QStringLiteral("cancelled"));
    QCOMPARE(entries(dir), QStringList { QStringLiteral("report.pdf") });
}

void tst_Downloads::followsPageRenewal()
{
    m_host->js(fill(QStringLiteral("answer = function (id) { v0.companion.acceptDownload(id, '%DIR%'); }")));
    QVERIFY(request("/endless"));
    QVERIFY(m_host->waitFor(QStringLiteral("dl.progress.length > 0")));
    QTemporaryDir storage;
    QVERIFY(storage.isValid());
    const QObject *pageBefore = qobject_cast<QWebView *>(m_host->view())->page();
    m_host->js(QStringLiteral("v0.setStoragePath(%1)").arg(TestHost::jsString(storage.path())));
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/shown"))))));
    QVERIFY(qobject_cast<QWebView *>(m_host->view())->page() != pageBefore);
    // Still coming in, and still the host's to cancel.
    const qint64 received = m_host->js(QStringLiteral("dl.progress[dl.progress.length - 1].received")).toLongLong();
    QVERIFY(m_host->waitFor(QStringLiteral("dl.progress[dl.progress.length - 1].received > %1").arg(received)));
    QVERIFY(m_host->js(QStringLiteral("v0.companion.cancelDownload(dl.requested[0].id)")).toBool());
    QVERIFY(m_host->waitFor(QStringLiteral("dl.failed.length === 1 && dl.failed[0].reason === 'cancelled'")));
    QVERIFY(entries(m_target->path()).isEmpty());
}

void tst_Downloads::viewGoesMidway()
{
    m_host->js(fill(QStringLiteral("answer = function (id) { v0.companion.acceptDownload(id, '%DIR%'); }")));
    QVERIFY(request("/endless"));
    QVERIFY(m_host->waitFor(QStringLiteral("dl.progress.length > 0")));
    QCOMPARE(entries(m_target->path()).size(), 1);
    const QPointer<QObject> view = m_host->view();
    m_host->js(QStringLiteral("var o = document.getElementById('v0'); o.parentNode.removeChild(o);"));
    QTRY_VERIFY(!view);
    // The partial file goes with it, and nothing more is said.
    QVERIFY(entries(m_target->path()).isEmpty());
    QTest::qWait(100);
    QCOMPARE(m_host->js(QStringLiteral("dl.finished.length + dl.failed.length")).toInt(), 0);
}

QTEST_MAIN(tst_Downloads)
#include "tst_downloads.moc"
