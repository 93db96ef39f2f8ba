// SPDX-License-Identifier: MIT
#include "TestHost.h"
#include "TestHttpServer.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Two seconds of noise, which compresses badly: some 2 MB, many times the
// low limits below, encoded in a fraction of a second.
const QStringList clipPipeline {
    QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=60"), QStringLiteral("pattern=snow"), QStringLiteral("!"),
    QStringLiteral("video/x-raw,width=320,height=240,framerate=30/1"), QStringLiteral("!"),
    QStringLiteral("vp8enc"), QStringLiteral("deadline=1"), QStringLiteral("target-bitrate=16000000"), QStringLiteral("!"),
    QStringLiteral("webmmux"), QStringLiteral("!"), QStringLiteral("filesink"),
};

// The media events the test waits on, each once, in the order they first
// came.
const char playerPage[] =
        "<html><body><video id=\"clip\" src=\"/clip.webm\" muted></video><script>"
        "var clip = document.getElementById('clip'), seen = [];"
        "['loadedmetadata', 'playing', 'timeupdate', 'ended', 'error'].forEach(function (name) {"
        "  clip.addEventListener(name, function () { if (seen.indexOf(name) < 0) seen.push(name); }); });"
        "</script></body></html>";

int abortedReplies = 0;
QtMessageHandler previousHandler = nullptr;

void countAborts(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "qxwebkit.network") == 0 && message.startsWith(QLatin1String("Aborted the ")))
        ++abortedReplies;
    previousHandler(type, context, message);
}

} // namespace

// A <video> in an embedded view, played by QtWebKit's GStreamer back end
// through the view's own network manager.
class tst_Media : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playsToEnd_data();
    void playsToEnd();

private:
    QTemporaryDir m_dir;
    TestHttpServer m_server;
};

void tst_Media::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launcher.isEmpty())
        QSKIP("gst-launch-1.0 is missing (gstreamer1.0-tools): no clip to play");
    const QString clipFile = m_dir.filePath(QStringLiteral("clip.webm"));
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    encoder.start(launcher, QStringList(QStringLiteral("-q")) << clipPipeline
                          << QStringLiteral("location=%1").arg(clipFile));
    QVERIFY(encoder.waitForFinished(30000));
    if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0)
        QSKIP("GStreamer cannot encode a WebM here (videotestsrc, vp8enc, webmmux: gstreamer1.0-plugins-base, -good)");

    {
        TestHost host;
        QVERIFY(host.start());
        // What a page itself asks: empty when QtWebKit finds no WebM demuxer
        // and VP8 decoder among GStreamer's elements.
        if (host.viewJs(QStringLiteral("document.createElement('video').canPlayType('video/webm; codecs=\"vp8\"')"))
                    .toString()
                    .isEmpty())
            QSKIP("QtWebKit cannot play VP8 WebM here (GStreamer's matroskademux, vp8dec: gstreamer1.0-plugins-good)");
    }

    QFile clip(clipFile);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    // The clip once, with ranges from any byte on.
    TestHttpServer::Response served;
    served.contentType = "video/webm";
    served.endlessChunk = clip.readAll();
    served.repeatedLength = served.endlessChunk.size();
    QVERIFY(served.repeatedLength > 1 << 20);
    QVERIFY(m_server.listen());
    m_server.setRoute("/clip.webm", served);
    m_server.setRoute("/player", playerPage);

    // A media reply cut off by a bound says so in the network category.
    QLoggingCategory::setFilterRules(QStringLiteral("qxwebkit.network.info=true"));
    previousHandler = qInstallMessageHandler(countAborts);
}

void tst_Media::cleanupTestCase()
{
    if (previousHandler)
        qInstallMessageHandler(previousHandler);
}

void tst_Media::playsToEnd_data()
{
    QTest::addColumn<QString>("limits");
    QTest::addColumn<QString>("start");

    const QString low = QStringLiteral("{ heldBodyBytes: 65536, documentBytes: 65536 }");
    // Quickened: a test of seconds at most.
    QTest::newRow("default limits") << QString() << QStringLiteral("clip.playbackRate = 4; clip.play()");
    // A media reply has no total bound: the clip is many times these.
    QTest::newRow("held bodies and documents at 64 KiB") << low << QStringLiteral("clip.playbackRate = 4; clip.play()");
    // The page's own seek: a new range from the middle.
    QTest::newRow("seeked to the middle, at 64 KiB")
            << low << QStringLiteral("clip.currentTime = clip.duration / 2; clip.play()");
}

void tst_Media::playsToEnd()
{
    QFETCH(QString, limits);
    QFETCH(QString, start);
    TestHost host;
    QVERIFY(host.start());
    if (!limits.isEmpty())
        QVERIFY(host.js(QStringLiteral("v0.companion.setReplyLimits(%1)").arg(limits)).toBool());
    abortedReplies = 0;
    // QtWebKit's media source, starved of CPU (a loaded or a slow machine,
    // the sanitizer build), now and then gives up on a clip before reading
    // its metadata, error 4, in a plain QWebView too: that first step is
    // tried again, a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_server.clearRequests();
        QVERIFY(host.runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/player"))))));
        QVERIFY(host.waitFor(QStringLiteral("v0.eval('seen.indexOf(\"loadedmetadata\") >= 0 || seen.indexOf(\"error\") >= 0')")));
        if (host.viewJs(QStringLiteral("seen.indexOf('loadedmetadata') >= 0 || !clip.error || clip.error.code !== 4")).toBool())
            break;
        qInfo("attempt %d: QtWebKit gave up on the clip before its metadata (error 4)", attempt + 1);
    }
    host.viewJs(start);
    QVERIFY(host.waitFor(QStringLiteral("v0.eval('seen.indexOf(\"ended\") >= 0 || seen.indexOf(\"error\") >= 0')"), 20000));
    // A seek may tell the time before it plays on.
    QCOMPARE(host.viewJs(QStringLiteral("seen[0] + ' ' + seen.slice(1, 3).sort().join(' ') + ' ' + seen.slice(3).join(' ')")).toString(),
             QStringLiteral("loadedmetadata playing timeupdate ended"));
    QVERIFY(host.viewJs(QStringLiteral("clip.error === null && clip.currentTime === clip.duration && clip.duration > 1.9")).toBool());
    QCOMPARE(abortedReplies, 0);

    // As QtWebKit's media source asks: Icecast metadata on every request,
    // whether it reads the clip in one go or, as it mostly does, comes back
    // for ranges (the index at the end, then the data).
    int clipRequests = 0;
    for (const TestHttpServer::Request &request : m_server.requests()) {
        if (request.path != "/clip.webm")
            continue;
        ++clipRequests;
        QCOMPARE(request.headers.value("icy-metadata"), QByteArray("1"));
    }
    QVERIFY(clipRequests > 0);
}

QTEST_MAIN(tst_Media)
#include "tst_media.moc"
