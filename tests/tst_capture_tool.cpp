// SPDX-License-Identifier: MIT
#include "Compression.h"
#include "TestHttpServer.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

// qxwebkit-capture as its users run it: a separate process, headless by its
// own default, against pages of a server on 127.0.0.1.
class TestCaptureTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void captures_data();
    void captures();
    void picturesReadTheSameEverywhere();
    void switchesAndHeaders_data();
    void switchesAndHeaders();
    void cookieFileCarriesCookiesAcrossRuns();
    void proxies_data();
    void proxies();
    void errors_data();
    void errors();
    void timeOutStopsASlowLoad();
    void timeOutHoldsWhileTheGuiThreadIsHeld_data();
    void timeOutHoldsWhileTheGuiThreadIsHeld();
    void diskCacheOnlyWhenAsked();
    void targetsNeverReplaced_data();
    void targetsNeverReplaced();
    void batchWithAFailingItem();
    void batchItemsShareNothing();
    void batchOutlivesItsWorkers_data();
    void batchOutlivesItsWorkers();
    void batchLines_data();
    void batchLines();
    void batchThroughGnuParallel();
    void pdfs_data();
    void pdfs();
    void pdfBackground_data();
    void pdfBackground();
    void pdfOfALongPage();
    void batchOfPdfsAndPictures();

private:
    struct Run {
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };
    Run capture(QStringList arguments, const QByteArray &input = QByteArray());
    Run run(const QString &program, QStringList arguments, const QByteArray &input);
    QString out(const QString &name) const { return m_dir.filePath(name); }
    // What a PDF reader makes of a file: poppler's and qpdf's tools.
    QByteArray pdfTool(const QString &tool, const QStringList &arguments);

    TestHttpServer m_server;
    QTemporaryDir m_dir;
    QProcess m_socks;
    quint16 m_socksPort = 0;
};

namespace {

const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);

QByteArray page(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><title>capture</title>"
           "<style>body{margin:0;background:#ff0000}</style></head><body>" + body + "</body></html>";
}

} // namespace

void TestCaptureTool::initTestCase()
{
    qRegisterMetaType<QProcess::ExitStatus>();
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    m_server.setRoute("/page", page("<div id='box' style='width:100px;height:50px;background:#00ff00'></div>"));
    m_server.setRoute("/tall", page("<div style='width:10px;height:1000px'></div>"));
    m_server.setRoute("/script", page("<script>document.body.style.background = '#0000ff';</script>"));
    m_server.setRoute("/image", page("<img src='/blue.png' width='50' height='50' style='position:absolute;left:200px;top:0'>"));
    m_server.setRoute("/blue.png", TestHttpServer::solidPng(blue, 50), "image/png");
    TestHttpServer::Response cacheable;
    cacheable.contentType = "image/png";
    cacheable.body = TestHttpServer::solidPng(blue, 50);
    cacheable.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    m_server.setRoute("/cacheable.png", cacheable);
    m_server.setRoute("/cached-image", page("<img src='/cacheable.png' width='50' height='50'>"));
    m_server.setRoute("/gone", page("gone"), "text/html", 404);
    m_server.setRoute("/spin", page("<script>for (;;) {}</script>"));
    // Holds the GUI thread in QtWebKit's parser and layout for seconds, in one call.
    m_server.setRoute("/huge-document", page("<script>document.body.innerHTML = '<div><b>x</b> y</div>'.repeat(300000);"
                                             "document.body.offsetHeight;</script>"));
    // Green the first time an origin's storage is seen, blue after.
    m_server.setRoute("/storage", page("<div id='box' style='width:100px;height:50px'></div><script>"
                                       "document.getElementById('box').style.background = localStorage.getItem('seen') ? '#0000ff' : '#00ff00';"
                                       "localStorage.setItem('seen', '1');</script>"));
    // Green unless /page was visited.
    m_server.setRoute("/visited", "<html><head><style>body{margin:0} a:visited{background-color:#0000ff}</style></head><body>"
                                  "<a href='/page' style='display:block;width:100px;height:50px;background-color:#00ff00'></a></body></html>");
    // 128 MiB once inflated, past the bound on what one reply may hold.
    TestHttpServer::Response bomb;
    bomb.body = Compression::compress("<html><body>" + QByteArray(1 << 20, ' '), Compression::Format::Gzip, 128);
    bomb.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    m_server.setRoute("/bomb", bomb);
    // The test stops or crashes the worker that asks for it.
    m_server.setRoute("/victim", page("victim"));
    m_server.setRoute("/closes", page("<script>window.close();</script><img src='/blue.png' width='50' height='50'>"));
    // Pages that hand over to /page the moment they are in.
    m_server.setRoute("/replaces-itself", page("<script>document.body.style.background = '#0000ff';"
                                               "location.replace('/page');</script>"));
    m_server.setRoute("/refreshes", "<html><head><meta http-equiv='refresh' content='0; url=/page'></head>"
                                    "<body style='background:#0000ff'></body></html>");
    // A frame added late, still loading at the capture, is no new page.
    m_server.setRoute("/late-frame", page("<div style='width:100px;height:50px;background:#00ff00'></div><script>"
                                          "setTimeout(function () { var frame = document.createElement('iframe');"
                                          "frame.style.cssText = 'display:block;width:10px;height:10px;border:0';"
                                          "frame.src = '/slow'; document.body.appendChild(frame); }, 50);</script>"));
    // The 404 of an image, the last reply to finish, is not the page's.
    m_server.setRoute("/broken-image", page("<div style='width:100px;height:50px;background:#00ff00'></div>"
                                            "<img src='/gone' width='10' height='10'>"));
    // Every kind of dialog; the page turns blue once the prompt comes back cancelled.
    m_server.setRoute("/dialogs", page("<script>window.onbeforeunload = function () { return 'stay'; };"
                                        "alert('a'); confirm('c');"
                                        "if (prompt('name?', 'x') === null) document.body.style.background = '#0000ff';</script>"));
    // Draws its box late, and says so.
    m_server.setRoute("/late", page("<script>setTimeout(function () {"
                                     "var box = document.createElement('div'); box.id = 'late';"
                                     "box.style.cssText = 'width:100px;height:50px;background:#00ff00';"
                                     "document.body.appendChild(box); window.drawn = true; }, 300);</script>"));
    // Over the in-memory cap at 800 px wide: 800 x 90,000 x 4 bytes.
    m_server.setRoute("/huge", page("<div style='height:90000px'></div>"
                                     "<div style='position:absolute;left:0;top:89900px;width:300px;height:100px;background:#00ff00'></div>"));
    TestHttpServer::Response setCookie;
    setCookie.body = page("cookie set");
    setCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc123; Path=/; Max-Age=3600")));
    m_server.setRoute("/set-cookie", setCookie);
    TestHttpServer::Response slow;
    slow.body = page("slow");
    slow.delayMs = 8000;
    m_server.setRoute("/slow", slow);

    const QString microsocks = QStandardPaths::findExecutable(QStringLiteral("microsocks"));
    if (!microsocks.isEmpty()) {
        m_socksPort = TestHttpServer::closedPort();
        m_socks.setStandardOutputFile(QProcess::nullDevice());
        m_socks.setStandardErrorFile(QProcess::nullDevice());
        m_socks.start(microsocks, { QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("-p"), QString::number(m_socksPort),
                                    QStringLiteral("-u"), QStringLiteral("cap"), QStringLiteral("-P"), QStringLiteral("s3cret") });
        QVERIFY(m_socks.waitForStarted(5000));
    }
}

void TestCaptureTool::cleanupTestCase()
{
    if (m_socks.state() != QProcess::NotRunning) {
        m_socks.terminate();
        if (!m_socks.waitForFinished(3000))
            m_socks.kill();
    }
}

TestCaptureTool::Run TestCaptureTool::capture(QStringList arguments, const QByteArray &input)
{
    return run(QStringLiteral(QXWEBKIT_CAPTURE_TOOL), arguments, input);
}

TestCaptureTool::Run TestCaptureTool::run(const QString &program, QStringList arguments, const QByteArray &input)
{
    for (QString &argument : arguments) {
        argument.replace(QLatin1String("%SERVER%"), m_server.url(QString()));
        argument.replace(QLatin1String("%OUT%"), m_dir.path());
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the tool must go headless by itself
    process.setProcessEnvironment(environment);
    // Relative names land in the scratch directory.
    process.setWorkingDirectory(m_dir.path());
    QSignalSpy finished(&process, SIGNAL(finished(int, QProcess::ExitStatus)));
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    Run run;
    // The server answers in this process's event loop, so wait by spinning it.
    if (!finished.count() && !finished.wait(30000)) {
        process.kill();
        process.waitForFinished(3000);
        return run;
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    return run;
}

void TestCaptureTool::captures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<uint>("colour");

    QTest::newRow("viewport of a short page")
        << QStringList { "--size", "320x200", "%SERVER%/page" } << QStringLiteral("shot.png") << QSize(320, 200) << QPoint(200, 100) << uint(red);
    QTest::newRow("default viewport")
        << QStringList { "%SERVER%/page" } << QStringLiteral("shot.png") << QSize(1024, 768) << QPoint(50, 25) << uint(green);
    QTest::newRow("whole of a tall page")
        << QStringList { "--size", "320x200", "%SERVER%/tall" } << QStringLiteral("shot.png") << QSize(320, 1000) << QPoint(100, 900) << uint(red);
    QTest::newRow("rectangle of the page")
        << QStringList { "--size", "320x200", "--rect", "90,40,60,30", "%SERVER%/page" } << QStringLiteral("shot.png") << QSize(60, 30)
        << QPoint(5, 5) << uint(green);
    QTest::newRow("rectangle: the other side of the box")
        << QStringList { "--size", "320x200", "--rect", "90,40,60,30", "%SERVER%/page" } << QStringLiteral("shot.png") << QSize(60, 30)
        << QPoint(30, 20) << uint(red);
    QTest::newRow("element by selector")
        << QStringList { "--selector", "#box", "%SERVER%/page" } << QStringLiteral("shot.png") << QSize(100, 50) << QPoint(99, 49) << uint(green);
    QTest::newRow("rectangle of an element")
        << QStringList { "--selector", "div#box", "--rect", "10,10,20,20", "%SERVER%/page" } << QStringLiteral("shot.png") << QSize(20, 20)
        << QPoint(19, 19) << uint(green);
    QTest::newRow("twice the pixels")
        << QStringList { "--size", "320x200", "--scale", "2", "%SERVER%/page" } << QStringLiteral("shot.png") << QSize(640, 400)
        << QPoint(199, 99) << uint(green);
    QTest::newRow("JPEG by extension")
        << QStringList { "--size", "320x200", "--quality", "90", "%SERVER%/page" } << QStringLiteral("shot.jpg") << QSize(320, 200)
        << QPoint(50, 25) << uint(green);
    QTest::newRow("JPEG by --format")
        << QStringList { "--size", "320x200", "--format", "jpg", "%SERVER%/page" } << QStringLiteral("shot.picture")
        << QSize(320, 200) << QPoint(200, 100) << uint(red);
    QTest::newRow("PNG through zlib")
        << QStringList { "--size", "320x200", "--png-compression", "small", "%SERVER%/tall" } << QStringLiteral("shot.png")
        << QSize(320, 1000) << QPoint(100, 900) << uint(red);
    QTest::newRow("page with a missing image")
        << QStringList { "--size", "320x200", "%SERVER%/broken-image" } << QStringLiteral("shot.png") << QSize(320, 200)
        << QPoint(50, 25) << uint(green);
    QTest::newRow("page replacing itself from its script")
        << QStringList { "--size", "320x200", "%SERVER%/replaces-itself" } << QStringLiteral("shot.png") << QSize(320, 200)
        << QPoint(50, 25) << uint(green);
    QTest::newRow("page refreshing at once to another")
        << QStringList { "--size", "320x200", "%SERVER%/refreshes" } << QStringLiteral("shot.png") << QSize(320, 200)
        << QPoint(50, 25) << uint(green);
    QTest::newRow("frame still loading after a --delay")
        << QStringList { "--size", "320x200", "--timeout", "5", "--delay", "300", "%SERVER%/late-frame" } << QStringLiteral("shot.png")
        << QSize(320, 200) << QPoint(50, 25) << uint(green);
    QTest::newRow("every dialog answered")
        << QStringList { "--size", "320x200", "%SERVER%/dialogs" } << QStringLiteral("shot.png") << QSize(320, 200)
        << QPoint(100, 100) << uint(blue);
    QTest::newRow("--wait-for a late element")
        << QStringList { "--size", "320x200", "--wait-for", "#late", "%SERVER%/late" } << QStringLiteral("shot.png") << QSize(320, 200)
        << QPoint(50, 25) << uint(green);
    QTest::newRow("--wait-js for a late drawing")
        << QStringList { "--size", "320x200", "--wait-js", "window.drawn", "%SERVER%/late" } << QStringLiteral("shot.png")
        << QSize(320, 200) << QPoint(50, 25) << uint(green);
    QTest::newRow("--wait-js with a trailing comment")
        << QStringList { "--size", "320x200", "--timeout", "5", "--wait-js", "window.drawn // set by the page", "%SERVER%/late" }
        << QStringLiteral("shot.png") << QSize(320, 200) << QPoint(50, 25) << uint(green);
    QTest::newRow("page past the in-memory cap")
        << QStringList { "--size", "800x600", "%SERVER%/huge" } << QStringLiteral("shot.png") << QSize(800, 90000)
        << QPoint(150, 89990) << uint(green);
}

void TestCaptureTool::captures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QPoint, probe);
    QFETCH(uint, colour);

    const QString file = out(name);
    QFile::remove(file);
    const Run run = capture(arguments << file);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errors.contains("100%"), run.errors); // progress goes to stderr
    const qint64 pictureBytes = qint64(size.width()) * size.height() * 4;
    if (pictureBytes > qint64(256) << 20) {
        // The largest child reaped so far; every other run takes far less.
        struct rusage usage;
        QCOMPARE(::getrusage(RUSAGE_CHILDREN, &usage), 0);
        QVERIFY2(qint64(usage.ru_maxrss) * 1024 < pictureBytes / 2,
                 qPrintable(QStringLiteral("peak %1 MiB").arg(usage.ru_maxrss >> 10)));
    }
    QImage image(file);
    QCOMPARE(image.size(), size);
    // JPEG shifts flat colours by a shade.
    const QRgb got = image.pixel(probe);
    QVERIFY2(qAbs(qRed(got) - qRed(colour)) <= 8 && qAbs(qGreen(got) - qGreen(colour)) <= 8 && qAbs(qBlue(got) - qBlue(colour)) <= 8,
             qPrintable(QString::number(got, 16)));
    image = QImage();
    QFile::remove(file);
}

void TestCaptureTool::picturesReadTheSameEverywhere()
{
    // Text, antialiased shapes, a gradient and a picture: every kind of row,
    // tall enough for the encoder to start new blocks.
    QByteArray text;
    for (int i = 0; i < 150; ++i)
        text += "<p style='font:16px serif;color:#333'>The quick brown fox jumps over the lazy dog " + QByteArray::number(i) + "</p>";
    m_server.setRoute("/mixed", page(text + "<div style='width:300px;height:80px;border-radius:40px;"
                                            "background:linear-gradient(90deg,#fff,#08f)'></div><img src='/blue.png'>"));
    const QString file = out(QStringLiteral("mixed.png"));
    QCOMPARE(capture({ "--size", "400x300", "%SERVER%/mixed", file }).exitCode, 0);
    const QImage qt = QImage(file).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(qt.width(), 400);
    QVERIFY2(qt.height() > 5000, qPrintable(QString::number(qt.height())));
    QCOMPARE(qt.pixel(390, qt.height() - 10), red);
    QByteArray pixels;
    for (int row = 0; row < qt.height(); ++row)
        pixels.append(reinterpret_cast<const char *>(qt.constScanLine(row)), qt.width() * 3);

    // Python's PIL and ImageMagick, each with a PNG reader of its own, as
    // Debian installs them (PIL for Debian's own python3), and zlib itself,
    // which checks the stream's checksum whatever a PNG reader lets pass:
    // the encoder codes a band's strips on threads of their own.
    const QList<QPair<QString, QStringList>> readers {
        { QStringLiteral("python3"), { "-c", "import sys; from PIL import Image; "
                                             "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())", file } },
        { QStringLiteral("python3"), { "-c", "import struct, sys, zlib\n"
                                             "data = open(sys.argv[1], 'rb').read()\n"
                                             "at, idat, width = 8, b'', 0\n"
                                             "while at < len(data):\n"
                                             "    size, kind = struct.unpack('>I4s', data[at:at + 8])\n"
                                             "    if kind == b'IHDR': width = struct.unpack('>I', data[at + 8:at + 12])[0]\n"
                                             "    if kind == b'IDAT': idat += data[at + 8:at + 8 + size]\n"
                                             "    at += 12 + size\n"
                                             "raw, row = zlib.decompress(idat), 3 * width + 1\n"
                                             "sys.stdout.buffer.write(b''.join(raw[i + 1:i + row] for i in range(0, len(raw), row)))",
                                       file } },
        { QStringLiteral("convert-im6.q16"), { file, "-depth", "8", "rgb:-" } },
    };
    for (const auto &reader : readers) {
        const QString program = QStandardPaths::findExecutable(reader.first, { QStringLiteral("/usr/bin") });
        QVERIFY2(!program.isEmpty(), qPrintable(reader.first + QStringLiteral(" is not installed (scripts/bootstrap.sh)")));
        QProcess process;
        process.start(program, reader.second);
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError());
        QVERIFY2(process.readAllStandardOutput() == pixels, qPrintable(reader.first));
    }
}

void TestCaptureTool::switchesAndHeaders_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<uint>("colour");
    QTest::addColumn<int>("imageRequests");

    QTest::newRow("scripts run") << QStringList { "%SERVER%/script" } << QPoint(10, 10) << uint(blue) << 0;
    QTest::newRow("--no-javascript") << QStringList { "--no-javascript", "%SERVER%/script" } << QPoint(10, 10) << uint(red) << 0;
    QTest::newRow("images load") << QStringList { "%SERVER%/image" } << QPoint(225, 25) << uint(blue) << 1;
    QTest::newRow("--no-images") << QStringList { "--no-images", "%SERVER%/image" } << QPoint(225, 25) << uint(red) << 0;
}

void TestCaptureTool::switchesAndHeaders()
{
    QFETCH(QStringList, arguments);
    QFETCH(QPoint, probe);
    QFETCH(uint, colour);
    QFETCH(int, imageRequests);

    m_server.clearRequests();
    const QString file = out(QStringLiteral("switch.png"));
    const Run run = capture(QStringList { "--size", "400x300", "--user-agent", "QxCaptureTest/1.0" } << arguments << file);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QImage(file, "PNG").pixel(probe), QRgb(colour));
    QCOMPARE(m_server.requestCount("/blue.png"), imageRequests);
    QVERIFY(!m_server.requests().isEmpty());
    QCOMPARE(m_server.requests().first().headers.value("user-agent"), QByteArray("QxCaptureTest/1.0"));
}

void TestCaptureTool::cookieFileCarriesCookiesAcrossRuns()
{
    const QString cookies = out(QStringLiteral("cookies.dat"));
    QCOMPARE(capture({ "--cookie-file", cookies, "%SERVER%/set-cookie", out(QStringLiteral("c1.png")) }).exitCode, 0);
    QVERIFY(QFileInfo(cookies).size() > 0);

    m_server.clearRequests();
    QCOMPARE(capture({ "--cookie-file", cookies, "%SERVER%/page", out(QStringLiteral("c2.png")) }).exitCode, 0);
    QCOMPARE(m_server.requests().size(), 1);
    QVERIFY2(m_server.requests().first().headers.value("cookie").contains("session=abc123"),
             m_server.requests().first().headers.value("cookie"));

    // Without the file the second run sends nothing.
    m_server.clearRequests();
    QCOMPARE(capture({ "%SERVER%/page", out(QStringLiteral("c3.png")) }).exitCode, 0);
    QVERIFY(!m_server.requests().first().headers.contains("cookie"));
}

void TestCaptureTool::proxies_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("exitCode");

    // The test server answers proxy requests too: their target is absolute.
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1:%1").arg(m_server.port())
                          << QStringLiteral("http://capture.invalid/page") << 0;
    QTest::newRow("socks5 with credentials")
        << QStringLiteral("socks5://cap:s3cret@127.0.0.1:%1").arg(m_socksPort) << m_server.url(QStringLiteral("/page")) << 0;
    // Proves the socks5 rows go through the proxy: only it checks the password.
    QTest::newRow("socks5, wrong password")
        << QStringLiteral("socks5://cap:wrong@127.0.0.1:%1").arg(m_socksPort) << m_server.url(QStringLiteral("/page")) << 3;
}

void TestCaptureTool::proxies()
{
    QFETCH(QString, proxy);
    QFETCH(QString, url);
    QFETCH(int, exitCode);
    if (proxy.startsWith(QLatin1String("socks5")) && !m_socksPort)
        QSKIP("microsocks is not installed");

    m_server.clearRequests();
    const Run run = capture({ "--proxy", proxy, url, out(QStringLiteral("proxy.png")) });
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(!run.errors.contains("s3cret") && !run.errors.contains("wrong"), run.errors);
    if (exitCode != 0)
        return;
    QCOMPARE(QImage(out(QStringLiteral("proxy.png")), "PNG").pixel(150, 100), red);
    if (proxy.startsWith(QLatin1String("http"))) {
        QVERIFY(!m_server.requests().isEmpty());
        QCOMPARE(m_server.requests().first().target, QByteArray("http://capture.invalid/page"));
    }
}

void TestCaptureTool::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    const QString file = QStringLiteral("%OUT%/error.png");
    QTest::newRow("no arguments") << QStringList {} << 2 << QByteArray("expected URL and OUT");
    QTest::newRow("URL only") << QStringList { "%SERVER%/page" } << 2 << QByteArray("expected URL and OUT");
    QTest::newRow("unknown option") << QStringList { "--zoom", "%SERVER%/page", file } << 2 << QByteArray("zoom");
    QTest::newRow("bad size") << QStringList { "--size", "wide", "%SERVER%/page", file } << 2 << QByteArray("--size");
    QTest::newRow("zero size") << QStringList { "--size", "0x100", "%SERVER%/page", file } << 2 << QByteArray("--size");
    QTest::newRow("short rect") << QStringList { "--rect", "1,2,3", "%SERVER%/page", file } << 2 << QByteArray("--rect");
    QTest::newRow("empty rect") << QStringList { "--rect", "0,0,0,10", "%SERVER%/page", file } << 2 << QByteArray("--rect");
    QTest::newRow("ftp proxy") << QStringList { "--proxy", "ftp://127.0.0.1:21", "%SERVER%/page", file } << 2 << QByteArray("--proxy");
    QTest::newRow("proxy without port") << QStringList { "--proxy", "http://127.0.0.1", "%SERVER%/page", file } << 2 << QByteArray("--proxy");
    QTest::newRow("http proxy with password") << QStringList { "--proxy", "http://u:p@127.0.0.1:3128", "%SERVER%/page", file }
                                              << 2 << QByteArray("--proxy");
    QTest::newRow("time-out not a number") << QStringList { "--timeout", "nan", "%SERVER%/page", file } << 2 << QByteArray("--timeout");
    QTest::newRow("infinite time-out") << QStringList { "--timeout", "inf", "%SERVER%/page", file } << 2 << QByteArray("--timeout");
    QTest::newRow("time-out past a day") << QStringList { "--timeout", "1e9", "%SERVER%/page", file } << 2 << QByteArray("--timeout");
    QTest::newRow("unknown extension") << QStringList { "%SERVER%/page", "%OUT%/error.gif" } << 2 << QByteArray("format of");
    QTest::newRow("unknown format") << QStringList { "--format", "gif", "%SERVER%/page", file } << 2 << QByteArray("--format");
    QTest::newRow("quality past 100") << QStringList { "--quality", "101", "%SERVER%/page", "%OUT%/error.jpg" } << 2 << QByteArray("--quality");
    QTest::newRow("quality of a PNG") << QStringList { "--quality", "50", "%SERVER%/page", file } << 2 << QByteArray("JPEG");
    QTest::newRow("unknown PNG compression") << QStringList { "--png-compression", "best", "%SERVER%/page", file } << 2
                                             << QByteArray("--png-compression");
    QTest::newRow("PNG compression of a JPEG") << QStringList { "--png-compression", "small", "%SERVER%/page", "%OUT%/error.jpg" }
                                               << 2 << QByteArray("--png-compression applies to PNG pictures only");
    QTest::newRow("zero scale") << QStringList { "--scale", "0", "%SERVER%/page", file } << 2 << QByteArray("--scale");
    QTest::newRow("scale not a number") << QStringList { "--scale", "nan", "%SERVER%/page", file } << 2 << QByteArray("--scale");
    QTest::newRow("negative rect offset") << QStringList { "--rect", "0,-5,10,10", "%SERVER%/page", file } << 2 << QByteArray("Y offset");
    QTest::newRow("rect offset not a number") << QStringList { "--rect", "x,0,10,10", "%SERVER%/page", file } << 2 << QByteArray("X offset");
    QTest::newRow("rect too tall") << QStringList { "--rect", "0,0,10,2000000", "%SERVER%/page", file } << 2 << QByteArray("height");
    QTest::newRow("jobs without a batch") << QStringList { "--jobs", "2", "%SERVER%/page", file } << 2 << QByteArray("--jobs");
    QTest::newRow("batch beside a URL") << QStringList { "--batch", "-", "%SERVER%/page", file } << 2 << QByteArray("--batch");
    QTest::newRow("wait-js without scripts") << QStringList { "--no-javascript", "--wait-js", "1", "%SERVER%/page", file }
                                             << 2 << QByteArray("--wait-js");
    QTest::newRow("zero time-out") << QStringList { "--timeout", "0", "%SERVER%/page", file } << 2 << QByteArray("--timeout");
    QTest::newRow("empty selector") << QStringList { "--selector", " ", "%SERVER%/page", file } << 2 << QByteArray("--selector");
    QTest::newRow("invalid wait-for selector") << QStringList { "--wait-for", "div[", "%SERVER%/page", file }
                                               << 2 << QByteArray("--wait-for div[ is not a valid CSS selector");
    QTest::newRow("invalid selector") << QStringList { "--selector", ":::", "%SERVER%/page", file }
                                      << 2 << QByteArray("--selector ::: is not a valid CSS selector");
    QTest::newRow("no plug-in") << QStringList { "--plugin-dir", "%OUT%", "%SERVER%/page", file } << 1 << QByteArray("plug-in");
    QTest::newRow("refused connection")
        << QStringList { QStringLiteral("http://127.0.0.1:%1/").arg(TestHttpServer::closedPort()), file } << 3
        << QByteArray("Connection refused");
    // Captured before by other rows: without --cache nothing comes from a disk cache.
    QTest::newRow("dead proxy") << QStringList { "--proxy", QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()),
                                                 "%SERVER%/page", file } << 3 << QByteArray("Connection refused");
    QTest::newRow("HTTP 404") << QStringList { "%SERVER%/gone", file } << 3 << QByteArray("HTTP status 404");
    // Exit 4 if the tool waited for its time-out.
    QTest::newRow("compressed reply past the bound") << QStringList { "--timeout", "10", "%SERVER%/bomb", file } << 3
                                                     << QByteArray("could not load " + m_server.url(QStringLiteral("/bomb")).toUtf8()
                                                                   + ": Reply body inflates to more than 200 times its size");
    QTest::newRow("page closing its window") << QStringList { "%SERVER%/closes", file } << 3
                                             << QByteArray("the page closed its window");
    QTest::newRow("missing local file") << QStringList { "%OUT%/no-such-page.html", file } << 3 << QByteArray("could not load");
    QTest::newRow("output in a missing directory") << QStringList { "%SERVER%/page", "%OUT%/missing/error.png" }
                                                   << 5 << QByteArray("no directory");
    QTest::newRow("output is a directory") << QStringList { "%SERVER%/page", "%OUT%" } << 5 << QByteArray("directory");
    QTest::newRow("cookie file in a missing directory") << QStringList { "--cookie-file", "%OUT%/missing/cookies", "%SERVER%/page", file }
                                                        << 5 << QByteArray("cookie file");
    QTest::newRow("cookie file is a directory") << QStringList { "--cookie-file", "%OUT%", "%SERVER%/page", file }
                                                << 5 << QByteArray("cookie file");
    // A link in a directory every user may write to may have been planted.
    const QString sticky = out(QStringLiteral("sticky"));
    if (QDir().mkpath(sticky) && ::chmod(QFile::encodeName(sticky).constData(), 01777) == 0)
        QFile::link(out(QStringLiteral("cookies-elsewhere")), sticky + QStringLiteral("/cookies"));
    QTest::newRow("cookie file a link in a sticky directory")
            << QStringList { "--cookie-file", "%OUT%/sticky/cookies", "%SERVER%/page", file }
            << 5 << QByteArray("cookies\" is a symbolic link in a directory every user may write to");
    QTest::newRow("rect offset past the page") << QStringList { "--rect", "0,100000,100,100", "%SERVER%/page", file }
                                               << 6 << QByteArray("--rect offset 0,100000 lies outside the page");
    QTest::newRow("JPEG of a page past what it holds") << QStringList { "--size", "800x600", "%SERVER%/huge", "%OUT%/error.jpg" }
                                                       << 6 << QByteArray("the picture, 800x90000 px, is past what a JPEG holds");
    QTest::newRow("element never comes") << QStringList { "--timeout", "1", "--wait-for", "#never", "%SERVER%/page", file }
                                         << 4 << QByteArray("waiting for an element matching #never");
    QTest::newRow("expression never true") << QStringList { "--timeout", "1", "--wait-js", "window.never", "%SERVER%/page", file }
                                           << 4 << QByteArray("waiting for <script of 12 characters> to be true");
    QTest::newRow("picture outlasting the time-out") << QStringList { "--timeout", "1", "--scale", "8", "%SERVER%/huge", file }
                                                     << 4 << QByteArray("timed out after 1 s writing");
    QTest::newRow("script that never ends") << QStringList { "--timeout", "1", "%SERVER%/spin", file }
                                            << 4 << QByteArray("its scripts never stop running");
    QTest::newRow("delay past the time-out") << QStringList { "--timeout", "1", "--delay", "3000", "%SERVER%/page", file }
                                             << 4 << QByteArray("timed out after 1 s waiting for the 3000 ms --delay on");
    const QString pdf = QStringLiteral("%OUT%/error.pdf");
    QTest::newRow("unknown page size") << QStringList { "--page-size", "B99", "%SERVER%/page", pdf } << 2 << QByteArray("--page-size");
    QTest::newRow("page size past the bound") << QStringList { "--page-size", "9000x100mm", "%SERVER%/page", pdf } << 2
                                              << QByteArray("--page-size");
    QTest::newRow("page size without a unit") << QStringList { "--page-size", "210x297", "%SERVER%/page", pdf } << 2
                                              << QByteArray("--page-size");
    QTest::newRow("three margins") << QStringList { "--margins", "1,2,3", "%SERVER%/page", pdf } << 2 << QByteArray("--margins");
    QTest::newRow("margins filling the page") << QStringList { "--page-size", "20x20mm", "--margins", "10", "%SERVER%/page", pdf }
                                              << 2 << QByteArray("--margins leave no room");
    QTest::newRow("unknown orientation") << QStringList { "--orientation", "sideways", "%SERVER%/page", pdf } << 2
                                         << QByteArray("--orientation");
    QTest::newRow("PDF option for a picture") << QStringList { "--footer-left", "[page]", "%SERVER%/page", file } << 2
                                              << QByteArray("--footer-left applies to PDF output only");
    QTest::newRow("picture option for a PDF") << QStringList { "--scale", "2", "%SERVER%/page", pdf } << 2
                                              << QByteArray("--scale applies to pictures only");
    QTest::newRow("PDF in a missing directory") << QStringList { "%SERVER%/page", "%OUT%/missing/error.pdf" } << 5
                                                << QByteArray("no directory");
    QTest::newRow("PDF onto a directory") << QStringList { "--format", "pdf", "%SERVER%/page", "%OUT%" } << 5
                                          << QByteArray("directory");
    QTest::newRow("selector matches nothing") << QStringList { "--selector", "#none", "%SERVER%/page", file }
                                              << 6 << QByteArray("no element matches");
}

void TestCaptureTool::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);

    QFile::remove(out(QStringLiteral("error.png")));
    QFile::remove(out(QStringLiteral("error.jpg")));
    QFile::remove(out(QStringLiteral("error.pdf")));
    const Run run = capture(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // One clear line says what went wrong, after any progress lines.
    const QList<QByteArray> lines = run.errors.trimmed().split('\n');
    QVERIFY2(lines.last().startsWith("qxwebkit-capture: ") && lines.last().contains(message), run.errors);
    QCOMPARE(run.errors.count("%\n") + 1, lines.size());
    QVERIFY(!QFile::exists(out(QStringLiteral("error.png"))));
    QVERIFY(!QFile::exists(out(QStringLiteral("error.jpg"))));
    QVERIFY(!QFile::exists(out(QStringLiteral("error.pdf"))));
}

void TestCaptureTool::timeOutStopsASlowLoad()
{
    QElapsedTimer clock;
    clock.start();
    const Run run = capture({ "--timeout", "1", "%SERVER%/slow", out(QStringLiteral("slow.png")) });
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.errors.trimmed().endsWith("timed out after 1 s loading " + m_server.url(QStringLiteral("/slow")).toUtf8()),
             run.errors);
    QVERIFY(clock.elapsed() < 6000);
    QVERIFY(!QFile::exists(out(QStringLiteral("slow.png"))));
}

void TestCaptureTool::timeOutHoldsWhileTheGuiThreadIsHeld_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("script that never ends") << QStringList { "%SERVER%/spin" }
                                            << QStringLiteral("loading %SERVER%/spin: its scripts never stop running");
    QTest::newRow("document parsed and laid out for seconds")
        << QStringList { "--rect", "0,0,100,100", "%SERVER%/huge-document" }
        << QStringLiteral("loading %SERVER%/huge-document: QtWebKit was still parsing or laying out the page");
    QTest::newRow("--wait-js expression that never returns")
        << QStringList { "--wait-js", "(function () { for (;;) {} })()", "%SERVER%/page" }
        << QStringLiteral("waiting for <script of 31 characters> to be true on %SERVER%/page: its scripts never stop running");
}

void TestCaptureTool::timeOutHoldsWhileTheGuiThreadIsHeld()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const int timeoutMs = 1000;
    QElapsedTimer clock;
    clock.start();
    const Run run = capture(QStringList { "--timeout", QString::number(timeoutMs / 1000), "--report", "-" }
                            << arguments << out(QStringLiteral("held.png")));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(run.exitCode, 4);
    const QByteArray expected = "timed out after 1 s " + message.replace(QLatin1String("%SERVER%"), m_server.url(QString())).toUtf8();
    QVERIFY2(run.errors.trimmed().endsWith("qxwebkit-capture: " + expected), run.errors);
    const QJsonObject line = QJsonDocument::fromJson(run.output).object();
    QCOMPARE(line.value(QStringLiteral("message")).toString().toUtf8(), expected);
    // Within a second of the deadline by the tool's own clock; the process's
    // start and end come on top.
    QVERIFY2(line.value(QStringLiteral("ms")).toInt() < timeoutMs + 1000, run.output);
    QVERIFY2(elapsed < timeoutMs + 4000, qPrintable(QString::number(elapsed)));
    QVERIFY(!QFile::exists(out(QStringLiteral("held.png"))));
}

namespace {

QStringList filesUnder(const QString &directory)
{
    QStringList files;
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

void TestCaptureTool::diskCacheOnlyWhenAsked()
{
    // Where the view keeps its cache by default, for the tool's process.
    const QString standard = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/QxWebkit/qxwebkit-capture");
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CACHE_HOME"));
    QDir(standard).removeRecursively();
    QCOMPARE(capture({ "%SERVER%/image", out(QStringLiteral("cache.png")) }).exitCode, 0);
    QVERIFY2(filesUnder(standard).isEmpty(), qPrintable(filesUnder(standard).join(QLatin1Char(' '))));

    const QString chosen = out(QStringLiteral("cache"));
    QCOMPARE(capture({ "--cache", chosen, "%SERVER%/image", out(QStringLiteral("cache.png")) }).exitCode, 0);
    QVERIFY(!filesUnder(chosen).isEmpty());
    QVERIFY(filesUnder(standard).isEmpty());
}

void TestCaptureTool::targetsNeverReplaced_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("device");

    QTest::newRow("output is a FIFO") << QString() << false;
    QTest::newRow("output is a character device") << QString() << true;
    QTest::newRow("cookie file is a FIFO") << QStringLiteral("--cookie-file") << false;
    QTest::newRow("cookie file is a character device") << QStringLiteral("--cookie-file") << true;
}

void TestCaptureTool::targetsNeverReplaced()
{
    QFETCH(QString, option);
    QFETCH(bool, device);

    const QString target = out(QStringLiteral("special.png"));
    QFile::remove(target);
    const QByteArray path = QFile::encodeName(target);
    // The device is the null device's twin, made here: the real /dev is never touched.
    const int made = device ? ::mknod(path.constData(), S_IFCHR | 0600, makedev(1, 3)) : ::mkfifo(path.constData(), 0600);
    if (made != 0)
        QSKIP("cannot make a FIFO or a device node here");
    const QStringList arguments = option.isEmpty() ? QStringList { "%SERVER%/page", target }
                                                   : QStringList { option, target, "%SERVER%/page", out(QStringLiteral("shot.png")) };
    const Run result = capture(arguments);
    QCOMPARE(result.exitCode, 5);
    QVERIFY2(result.errors.contains("is not a regular file"), result.errors);
    struct stat status;
    QCOMPARE(::lstat(path.constData(), &status), 0);
    QVERIFY(device ? S_ISCHR(status.st_mode) : S_ISFIFO(status.st_mode));
    QFile::remove(target);
}

void TestCaptureTool::batchWithAFailingItem()
{
    const QString report = out(QStringLiteral("report.jsonl"));
    // The lines of earlier runs stay.
    QFile earlier(report);
    QVERIFY(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    earlier.write("{\"output\":\"earlier.png\",\"status\":0}\n");
    earlier.close();
    QFile batch(out(QStringLiteral("batch.txt")));
    QVERIFY(batch.open(QIODevice::WriteOnly));
    batch.write(QStringLiteral("# url output\n%1 %2\n\n%3 %4\n%5 %6\n")
                        .arg(m_server.url(QStringLiteral("/page")), out(QStringLiteral("b1.png")),
                             m_server.url(QStringLiteral("/gone")), out(QStringLiteral("b2.png")),
                             m_server.url(QStringLiteral("/tall")), out(QStringLiteral("b3.jpg"))).toUtf8());
    batch.close();

    const Run result = capture({ "--size", "320x200", "--batch", batch.fileName(), "--jobs", "2", "--report", report });
    QCOMPARE(result.exitCode, 7);
    const QList<QByteArray> lines = result.errors.trimmed().split('\n');
    QVERIFY2(result.errors.contains("3/3 done"), result.errors);
    QVERIFY2(lines.at(lines.size() - 2).contains("failed: " + m_server.url(QStringLiteral("/gone")).toUtf8())
                 && lines.at(lines.size() - 2).contains("HTTP status 404"), result.errors);
    QVERIFY2(lines.last().contains("captured 2 of 3"), result.errors);

    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QMap<QString, QJsonObject> items;
    for (const QByteArray &line : file.readAll().trimmed().split('\n')) {
        const QJsonObject item = QJsonDocument::fromJson(line).object();
        items.insert(QFileInfo(item.value(QStringLiteral("output")).toString()).fileName(), item);
    }
    QCOMPARE(items.keys(), QStringList({ "b1.png", "b2.png", "b3.jpg", "earlier.png" }));
    QCOMPARE(items.value("b1.png").value("status").toInt(), 0);
    QCOMPARE(items.value("b1.png").value("width").toInt(), 320);
    QCOMPARE(items.value("b2.png").value("status").toInt(), 3);
    QCOMPARE(items.value("b3.jpg").value("height").toInt(), 1000);
    QCOMPARE(items.value("b3.jpg").value("url").toString(), m_server.url(QStringLiteral("/tall")));
    QVERIFY(items.value("b3.jpg").value("ms").toInt() > 0);
    QCOMPARE(QImage(out(QStringLiteral("b3.jpg"))).size(), QSize(320, 1000));
    QVERIFY(!QFile::exists(out(QStringLiteral("b2.png"))));
}

namespace {

// The report's lines by output file name; every line whole JSON.
QMap<QString, QJsonObject> reportLines(const QByteArray &report, int *broken)
{
    QMap<QString, QJsonObject> items;
    *broken = 0;
    for (const QByteArray &line : report.trimmed().split('\n')) {
        QJsonParseError error;
        const QJsonObject item = QJsonDocument::fromJson(line, &error).object();
        if (error.error != QJsonParseError::NoError || item.isEmpty()) {
            ++*broken;
            continue;
        }
        items.insert(QFileInfo(item.value(QStringLiteral("output")).toString()).fileName(), item);
    }
    return items;
}

// The processes whose parent is a child of this one: a batch's workers.
QList<pid_t> grandchildren()
{
    QMap<pid_t, pid_t> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces and parentheses.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, pid_t(fields.at(1).toInt()));
    }
    QList<pid_t> found;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        if (parents.value(it.value()) == ::getpid())
            found << it.key();
    }
    return found;
}

} // namespace

void TestCaptureTool::batchItemsShareNothing()
{
    // One worker captures every item in turn; each starts as a separate run would.
    const QStringList names { "cookie.png", "no-cookie.png", "storage1.png", "storage2.png",
                              "image1.png", "image2.png", "page.png", "visited.png" };
    const QStringList paths { "/set-cookie", "/page", "/storage", "/storage", "/cached-image", "/cached-image", "/page", "/visited" };
    QByteArray items;
    for (int i = 0; i < names.size(); ++i)
        items += (m_server.url(paths.at(i)) + QLatin1Char(' ') + out(names.at(i)) + QLatin1Char('\n')).toUtf8();
    m_server.clearRequests();
    const Run result = capture({ "--size", "320x200", "--batch", "-", "--jobs", "1", "--report", "-" }, items);
    QVERIFY2(result.exitCode == 0, result.errors);
    int broken = 0;
    QCOMPARE(reportLines(result.output, &broken).keys().size(), names.size());
    QCOMPARE(broken, 0);

    const QList<TestHttpServer::Request> requests = m_server.requests();
    const auto cookieOf = [&requests](const QByteArray &path) {
        for (const TestHttpServer::Request &request : requests) {
            if (request.path == path)
                return request.headers.value("cookie", "none");
        }
        return QByteArray("not requested");
    };
    QCOMPARE(cookieOf("/page"), QByteArray("none"));
    // Nothing from WebKit's memory cache: a picture it may keep for an hour comes from the server each time.
    QCOMPARE(m_server.requestCount("/cacheable.png"), 2);
    for (const QString name : { "storage1.png", "storage2.png", "visited.png" })
        QCOMPARE(QImage(out(name)).pixel(50, 25), green);
}

void TestCaptureTool::batchOutlivesItsWorkers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // Aborts as Qt's fatal errors do (a sanitizer would catch a SIGSEGV and exit).
    QTest::newRow("worker crashes") << QStringLiteral("/victim") << int(SIGABRT) << -1
                                    << QStringLiteral("its capture process crashed (signal 6)");
    // Stopped, its own watchdog cannot end it either.
    QTest::newRow("worker hangs") << QStringLiteral("/victim") << int(SIGSTOP) << -1
                                  << QStringLiteral("its capture process was stuck 5 s past the time-out and was killed");
    QTest::newRow("script never ends") << QStringLiteral("/spin") << 0 << 4
                                       << QStringLiteral("its scripts never stop running");
}

void TestCaptureTool::batchOutlivesItsWorkers()
{
    QFETCH(QString, path);
    QFETCH(int, signal);
    QFETCH(int, status);
    QFETCH(QString, message);

    int signalled = 0;
    const QMetaObject::Connection victim = connect(&m_server, &TestHttpServer::requestReceived, this,
                                                   [&signalled, signal](const QByteArray &requested) {
        if (requested != "/victim")
            return;
        for (const pid_t worker : grandchildren()) {
            ::kill(worker, signal);
            ++signalled;
        }
    });
    const QByteArray items = QStringLiteral("%1 %2\n%3 %4\n%1 %5\n")
            .arg(m_server.url(QStringLiteral("/page")), out(QStringLiteral("before.png")), m_server.url(path),
                 out(QStringLiteral("victim.png")), out(QStringLiteral("after.png"))).toUtf8();
    const Run result = capture({ "--size", "320x200", "--timeout", "1", "--batch", "-", "--jobs", "1", "--report", "-" }, items);
    disconnect(victim);
    QVERIFY2(result.exitCode == 7, result.errors);
    if (signal)
        QVERIFY(signalled > 0);
    int broken = 0;
    const QMap<QString, QJsonObject> lines = reportLines(result.output, &broken);
    QCOMPARE(broken, 0);
    // One line an item: a crash on an item of a worker that had captured
    // another is tried once more in a fresh one, and reported once.
    QCOMPARE(result.output.trimmed().split('\n').size(), 3);
    QCOMPARE(lines.keys(), QStringList({ "after.png", "before.png", "victim.png" }));
    QCOMPARE(lines.value("victim.png").value("status").toInt(), status);
    QVERIFY2(lines.value("victim.png").value("message").toString().endsWith(message),
             qPrintable(lines.value("victim.png").value("message").toString()));
    for (const QString name : { "before.png", "after.png" }) {
        QCOMPARE(lines.value(name).value("status").toInt(), 0);
        QCOMPARE(QImage(out(name)).pixel(50, 25), green);
    }
    QVERIFY(!QFile::exists(out(QStringLiteral("victim.png"))));
}

void TestCaptureTool::batchLines_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outputs");

    QTest::newRow("names starting with a dash") << QByteArray("-local.html -from-file.png\n%SERVER%/page -from-server.png\n")
                                                << 0 << QStringList { "-from-file.png", "-from-server.png" };
    QTest::newRow("quoted names with spaces") << QByteArray("\"local page.html\" \"with space.png\"\n%SERVER%/page \"out dir/a b.png\"\n")
                                              << 0 << QStringList { "with space.png", "out dir/a b.png" };
    QTest::newRow("CRLF, tabs and trailing blanks") << QByteArray("# made on Windows\r\n%SERVER%/page\tcrlf.png  \r\n \t\r\n")
                                                    << 0 << QStringList { "crlf.png" };
    QTest::newRow("one output twice") << QByteArray("%SERVER%/page once.png\n%SERVER%/page twice.png\n%SERVER%/script \"./out dir/../twice.png\"\n")
                                      << 2 << QStringList { "once.png", "twice.png" };
}

void TestCaptureTool::batchLines()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outputs);

    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out dir")));
    const QByteArray local = page("<div style='width:100px;height:50px;background:#00ff00'></div>");
    for (const QString &name : { QStringLiteral("-local.html"), QStringLiteral("local page.html") }) {
        QFile file(out(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(local);
    }
    for (const QString &name : outputs)
        QFile::remove(out(name));

    const Run result = capture({ "--size", "320x200", "--batch", "-" }, lines.replace("%SERVER%", m_server.url(QString()).toUtf8()));
    QVERIFY2(result.exitCode == exitCode, result.errors);
    // A refused batch captures nothing.
    for (const QString &name : outputs) {
        if (exitCode == 0)
            QCOMPARE(QImage(out(name)).pixel(50, 25), green);
        else
            QVERIFY(!QFile::exists(out(name)));
    }
}

void TestCaptureTool::batchThroughGnuParallel()
{
    // As docs/capture-tool.md spreads a batch over machines, on this one only.
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty())
        QSKIP("GNU parallel is not installed");
    const QByteArray items = QStringLiteral("%1 %2\n%3 %4\n")
            .arg(m_server.url(QStringLiteral("/page")), out(QStringLiteral("p1.png")),
                 m_server.url(QStringLiteral("/script")), out(QStringLiteral("p2.png"))).toUtf8();
    const Run result = run(parallel, { "--will-cite", "--pipe", "-N1", "-j2", QStringLiteral(QXWEBKIT_CAPTURE_TOOL),
                                       "--size", "320x200", "--batch", "-", "--report", "-" }, items);
    QCOMPARE(result.exitCode, 0);
    const QList<QByteArray> lines = result.output.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray &line : lines)
        QCOMPARE(QJsonDocument::fromJson(line).object().value(QStringLiteral("status")).toInt(-1), 0);
    QCOMPARE(QImage(out(QStringLiteral("p1.png"))).pixel(50, 25), green);
    QCOMPARE(QImage(out(QStringLiteral("p2.png"))).pixel(50, 25), blue);
}

QByteArray TestCaptureTool::pdfTool(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        qWarning("%s is not installed (scripts/bootstrap.sh)", qPrintable(tool));
        return QByteArray();
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

namespace {

// Bookmarks as "LEVEL TITLE @PAGE", depth first, from qpdf's view of the file.
QStringList outlineOf(const QJsonArray &items, int level = 1)
{
    QStringList lines;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        lines << QStringLiteral("%1 %2 @%3").arg(level).arg(item.value(QStringLiteral("title")).toString())
                         .arg(item.value(QStringLiteral("destpageposfrom1")).toInt());
        lines << outlineOf(item.value(QStringLiteral("kids")).toArray(), level + 1);
    }
    return lines;
}

// The pages (from 1) that the file's links within it lead to, from qpdf's
// view of its objects.
QList<int> linkedPages(const QJsonObject &json)
{
    QHash<QString, int> pages;
    const QJsonArray pageList = json.value(QStringLiteral("pages")).toArray();
    for (int i = 0; i < pageList.size(); ++i)
        pages.insert(pageList.at(i).toObject().value(QStringLiteral("object")).toString(), i + 1);
    QList<int> linked;
    const QJsonObject objects = json.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    for (const QJsonValue &object : objects) {
        const QJsonObject value = object.toObject().value(QStringLiteral("value")).toObject();
        if (value.value(QStringLiteral("/Subtype")).toString() == QLatin1String("/Link") && value.contains(QStringLiteral("/Dest")))
            linked << pages.value(value.value(QStringLiteral("/Dest")).toArray().at(0).toString());
    }
    return linked;
}

int pageCountOf(const QByteArray &pdfinfo)
{
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(pdfinfo)).captured(1).toInt();
}

QByteArray article()
{
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Report \xe2\x80\x93 \xe2\x80\x9c[draft]\xe2\x80\x9d \xce\xa9</title>"
           "</head><body>"
           "<h1>Alpha</h1><p>First paragraph with <a href='/page'>a link</a>.</p><p><a href='#gamma'>To Gamma</a></p>"
           "<h2>Beta</h2><div style='height:2500px'></div>"
           "<h2 id='gamma'>Gamma</h2><p>Tail text.</p><h1 style='page-break-before:always'>Delta</h1><p>Last words.</p></body></html>";
}

} // namespace

void TestCaptureTool::pdfs_data()
{
    m_server.setRoute("/article", article());
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("pageSize");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("outline");
    QTest::addColumn<bool>("link");

    const QStringList body { "Alpha", "First paragraph with a link.", "To Gamma", "Tail text.", "Last words." };
    const QStringList outline { "1 Alpha @1", "2 Beta @1", "2 Gamma @3", "1 Delta @4" };
    QTest::newRow("A4 from the extension, outline from the headings")
        << QStringList { "%SERVER%/article" } << QStringLiteral("doc.pdf") << QByteArray("595 x 842 pts (A4)") << body << outline << true;
    QTest::newRow("footer with page numbers, header with title and date")
        << QStringList { "--footer-center", "Page [page] of [pages]", "--header-left", "[title]", "--header-right", "[date]",
                         "%SERVER%/article" }
        << QStringLiteral("doc.pdf") << QByteArray("595 x 842 pts (A4)")
        << (body + QStringList { "Page 1 of 4", "Page 4 of 4", QString::fromUtf8("Report \u2013 \u201c[draft]\u201d ?"),
                                 QDate::currentDate().toString(Qt::ISODate) })
        << outline << true;
    QTest::newRow("Letter, landscape, no outline")
        << QStringList { "--page-size", "letter", "--orientation", "landscape", "--no-outline", "%SERVER%/article" }
        << QStringLiteral("doc.pdf") << QByteArray("792 x 612 pts (letter)") << body << QStringList() << true;
    QTest::newRow("size in millimetres by --format")
        << QStringList { "--format", "pdf", "--page-size", "100x150mm", "--margins", "5,5,15,5", "--footer-right", "[page]",
                         "%SERVER%/article" }
        << QStringLiteral("doc.print") << QByteArray("283 x 425 pts") << body
        << QStringList { "1 Alpha @1", "2 Beta @1", "2 Gamma @5", "1 Delta @6" } << true;
    QTest::newRow("address without its password")
        << QStringList { "--header-center", "at [url]", "--no-outline", QStringLiteral("http://reader:secret@%1/article")
                                                                           .arg(m_server.url(QString()).mid(7)) }
        << QStringLiteral("doc.pdf") << QByteArray("A4") << QStringList { "at http://127.0.0.1" } << QStringList() << false;
}

void TestCaptureTool::pdfs()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QByteArray, pageSize);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, outline);
    QFETCH(bool, link);

    const QString file = out(name);
    QFile::remove(file);
    const Run run = capture(arguments << file);
    QCOMPARE(run.exitCode, 0);
    const QByteArray info = pdfTool(QStringLiteral("pdfinfo"), { file });
    QVERIFY2(info.contains("Page size:") && info.contains(pageSize), info);
    const int pages = pageCountOf(info);
    QVERIFY2(run.errors.contains(QStringLiteral("(%1 pages)").arg(pages).toUtf8()), run.errors);
    // Every line as the reader puts it back together, whatever the page.
    const QString text = QString::fromUtf8(pdfTool(QStringLiteral("pdftotext"), { file, "-" })).simplified();
    for (const QString &expected : texts)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text.left(500)));
    QVERIFY(!text.contains(QLatin1String("secret")));
    const QJsonObject json = QJsonDocument::fromJson(pdfTool(QStringLiteral("qpdf"), { "--json", file })).object();
    QVERIFY2(!json.isEmpty(), "qpdf reads the file");
    const QStringList bookmarks = outlineOf(json.value(QStringLiteral("outlines")).toArray());
    QCOMPARE(bookmarks, outline);
    // Each bookmark leads to the page that shows its heading.
    for (const QString &entry : bookmarks) {
        const QString page = entry.section(QLatin1Char('@'), -1);
        QVERIFY2(QString::fromUtf8(pdfTool(QStringLiteral("pdftotext"), { "-f", page, "-l", page, file, "-" }))
                         .contains(entry.section(QLatin1Char(' '), 1, 1)), qPrintable(entry));
    }
    // The link to an anchor of the page leads to the page that shows it.
    const QList<int> linked = linkedPages(json);
    QCOMPARE(linked.size(), 1);
    const QString linkedText = QString::fromUtf8(pdfTool(QStringLiteral("pdftotext"),
        { "-f", QString::number(linked.first()), "-l", QString::number(linked.first()), file, "-" }));
    QVERIFY2(linkedText.contains(QLatin1String("Gamma")) && !linkedText.contains(QLatin1String("To Gamma")), qPrintable(linkedText));
    // The page's link to another stays a link to its address.
    QFile bytes(file);
    QVERIFY(bytes.open(QIODevice::ReadOnly));
    QCOMPARE(bytes.readAll().contains("/URI (" + m_server.url(QStringLiteral("/page")).toUtf8() + ')'), link);
    QVERIFY(pdfTool(QStringLiteral("qpdf"), { "--check", file }).contains("No syntax or stream encoding errors"));
}

void TestCaptureTool::pdfBackground_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<uint>("colour");
    QTest::newRow("background printed") << QStringList {} << uint(red);
    QTest::newRow("--no-background") << QStringList { "--no-background" } << uint(qRgb(255, 255, 255));
}

void TestCaptureTool::pdfBackground()
{
    QFETCH(QStringList, arguments);
    QFETCH(uint, colour);
    const QString file = out(QStringLiteral("background.pdf"));
    QCOMPARE(capture(arguments << "%SERVER%/page" << file).exitCode, 0);
    QFile::remove(out(QStringLiteral("background.png")));
    pdfTool(QStringLiteral("pdftoppm"), { "-r", "72", "-png", "-singlefile", file, out(QStringLiteral("background")) });
    const QImage image(out(QStringLiteral("background.png")));
    QVERIFY(!image.isNull());
    // Beside the green box, on the body's red, inside the 10 mm margins.
    QCOMPARE(image.pixel(300, 40), QRgb(colour));
}

void TestCaptureTool::pdfOfALongPage()
{
    // Qt's own reference page is 90,000 px tall; the tool holds one PDF page at a time.
    const QString reference = QStringLiteral("/usr/share/qt5/doc/qtcore/qstring.html");
    QVERIFY2(QFile::exists(reference), "qtbase5-doc-html is not installed (scripts/bootstrap.sh)");
    const QString file = out(QStringLiteral("qstring.pdf"));
    // The tool's own peak, apart from every other child of this test: Python
    // runs it and reports it. Under AddressSanitizer, freed memory is not
    // held back for checking (its quarantine alone is 256 MiB).
    const Run run = this->run(QStringLiteral("python3"),
                              { "-c", "import os, resource, subprocess, sys; "
                                      "os.environ['ASAN_OPTIONS'] = os.environ.get('ASAN_OPTIONS', '') + ':quarantine_size_mb=0'; "
                                      "status = subprocess.run(sys.argv[1:]).returncode; "
                                      "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss); sys.exit(status)",
                                QStringLiteral(QXWEBKIT_CAPTURE_TOOL), "--footer-center", "[page]/[pages]", reference, file },
                              QByteArray());
    QCOMPARE(run.exitCode, 0);
    // QtWebKit holds the laid-out page; the PDF is written a page at a time.
    const qint64 peakKib = run.output.trimmed().toLongLong();
    QVERIFY2(peakKib > 0 && peakKib < 256 * 1024, qPrintable(QStringLiteral("peak %1 MiB").arg(peakKib >> 10)));
    const QByteArray info = pdfTool(QStringLiteral("pdfinfo"), { file });
    const int pages = pageCountOf(info);
    QVERIFY2(pages > 50, info);
    const QString last = QString::fromUtf8(pdfTool(QStringLiteral("pdftotext"),
                                                    { "-f", QString::number(pages), "-l", QString::number(pages), file, "-" }));
    QVERIFY2(last.contains(QStringLiteral("%1/%1").arg(pages)), qPrintable(last.right(200)));
    const QJsonObject json = QJsonDocument::fromJson(pdfTool(QStringLiteral("qpdf"), { "--json", file })).object();
    const QStringList outline = outlineOf(json.value(QStringLiteral("outlines")).toArray());
    QVERIFY2(outline.size() > 300, qPrintable(QString::number(outline.size())));
    // Each bookmark leads to the page that shows its heading.
    for (const QString &entry : outline.filter(QStringLiteral("Detailed Description"))) {
        const QString page = entry.section(QLatin1Char('@'), -1);
        QVERIFY(QString::fromUtf8(pdfTool(QStringLiteral("pdftotext"), { "-f", page, "-l", page, file, "-" }))
                        .contains(QLatin1String("Detailed Description")));
    }
}

void TestCaptureTool::batchOfPdfsAndPictures()
{
    m_server.setRoute("/article", article());
    QFile batch(out(QStringLiteral("pdf-batch.txt")));
    QVERIFY(batch.open(QIODevice::WriteOnly));
    batch.write(QStringLiteral("%1 a.pdf\n%2 b.pdf\n%3 c.png\n")
                        .arg(m_server.url(QStringLiteral("/article")), m_server.url(QStringLiteral("/gone")),
                             m_server.url(QStringLiteral("/page"))).toUtf8());
    batch.close();
    const Run run = capture({ "--batch", batch.fileName(), "--jobs", "2", "--report", "-", "--footer-left", "[page]" });
    QCOMPARE(run.exitCode, 7);
    int broken = 0;
    const QMap<QString, QJsonObject> items = reportLines(run.output, &broken);
    QCOMPARE(broken, 0);
    QCOMPARE(items.value("a.pdf").value("status").toInt(), 0);
    QCOMPARE(items.value("a.pdf").value("pages").toInt(), 4);
    QCOMPARE(items.value("b.pdf").value("status").toInt(), 3);
    // A PDF option makes no picture.
    QCOMPARE(items.value("c.png").value("status").toInt(), 2);
    QVERIFY(items.value("c.png").value("message").toString().contains(QLatin1String("--footer-left applies to PDF output only")));
    QVERIFY(!items.value("c.png").contains(QLatin1String("pages")));
    QVERIFY(QFile::exists(out(QStringLiteral("a.pdf"))));
    QVERIFY(!QFile::exists(out(QStringLiteral("b.pdf"))));
}

QTEST_GUILESS_MAIN(TestCaptureTool)
#include "tst_capture_tool.moc"
