// SPDX-License-Identifier: MIT
#include "ModalPoller.h"
#include "TestHost.h"
#include "TestHttpServer.h"
#include <QxWebKitPluginInterface.h>

#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtGui/QMovie>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWebKitWidgets/QWebView>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

namespace {

QString gifPath()
{
    return QStringLiteral(QXWEBKIT_TEST_SOURCE_DIR "/data/spinner.gif");
}

} // namespace

// Records the overlay as a host handler finds it when the load signals arrive.
class OverlayWitness : public QObject
{
    Q_OBJECT

public:
    explicit OverlayWitness(QWidget *view)
        : m_view(view)
    {
        connect(view, SIGNAL(onLoadStarted(QObject*)), this, SLOT(started()));
        connect(view, SIGNAL(onLoadFinished(QObject*,bool)), this, SLOT(finished()));
    }
    QStringList seen;

private slots:
    void started() { seen << QStringLiteral("started:") + state(); }
    void finished() { seen << QStringLiteral("finished:") + state(); }

private:
    QString state() const
    {
        const QLabel *label = m_view->findChild<QLabel *>();
        if (!label)
            return QStringLiteral("none");
        const bool running = label->movie() && label->movie()->state() == QMovie::Running;
        return QStringLiteral("%1,%2").arg(running ? "running" : "stopped", label->isVisible() ? "shown" : "hidden");
    }
    QWidget *m_view;
};

class tst_Overlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void overlayFollowsLoads();
    void failedLoadHidesOverlay();
    void statesWithoutOverlay_data();
    void statesWithoutOverlay();
    void rebuiltOverlayIsLaidOutLikeTheFirst();
    void unreadableAnimation();
    void animationPathNotAFile_data();
    void animationPathNotAFile();
    void animationGoesWithTheView();
    void printPreviewShowsThePage();

private:
    QWidget *view() const { return qobject_cast<QWidget *>(m_host->view(0)); }
    QLabel *label() const { return view()->findChild<QLabel *>(); }
    bool settle();

    QScopedPointer<TestHost> m_host;
    TestHttpServer m_server;
};

void tst_Overlay::initTestCase()
{
    QVERIFY(QFile::exists(gifPath()));
    QVERIFY(m_server.listen());
    m_server.setRoute("/page.html", "<title>page</title><p>page</p>");
    TestHttpServer::Response slow;
    slow.body = "<title>slow</title><p>slow</p>";
    slow.delayMs = 1500;
    m_server.setRoute("/slow.html", slow);
    m_host.reset(new TestHost);
    QVERIFY(m_host->start(1, 400, 300));
    QVERIFY(view());
}

void tst_Overlay::init()
{
    m_host->js(QStringLiteral("v0.setLoadingVisible(false)"));
    QVERIFY(settle());
    m_host->js(QStringLiteral("qxtest.clear()"));
}

// Replaced overlay objects are deleted on the event loop's next turn.
bool tst_Overlay::settle()
{
    QTest::qWait(0);
    return view()->findChildren<QLabel *>().size() <= 1;
}

void tst_Overlay::overlayFollowsLoads()
{
    m_host->js(QStringLiteral("v0.setLoadingVisible(true, %1, 40, 30)").arg(TestHost::jsString(gifPath())));
    QLabel *overlay = label();
    QVERIFY(overlay);
    QPointer<QMovie> movie = overlay->movie();
    QVERIFY(movie);
    QVERIFY(movie->isValid());
    // Running at once, with no load in progress.
    QCOMPARE(movie->state(), QMovie::Running);
    QVERIFY(view()->layout());
    QVERIFY(view()->layout()->indexOf(overlay) >= 0);
    QTRY_VERIFY(overlay->isVisible());

    OverlayWitness witness(view());
    const QString slowUrl = m_server.url(QStringLiteral("/slow.html"));
    m_host->js(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(slowUrl)));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.count('onLoadStarted', 'v0') > 0")));
    QCOMPARE(witness.seen.value(0), QStringLiteral("started:running,shown"));
    QVERIFY(m_host->waitFor(QStringLiteral("qxtest.count('onLoadFinished', 'v0') > 0")));
    QCOMPARE(witness.seen, QStringList({ QStringLiteral("started:running,shown"), QStringLiteral("finished:stopped,hidden") }));
    QCOMPARE(movie->state(), QMovie::NotRunning);
    QVERIFY(overlay->isHidden());
    QCOMPARE(label(), overlay);

    // The next load starts it again.
    witness.seen.clear();
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/page.html"))))));
    QCOMPARE(witness.seen, QStringList({ QStringLiteral("started:running,shown"), QStringLiteral("finished:stopped,hidden") }));
}

void tst_Overlay::failedLoadHidesOverlay()
{
    m_host->js(QStringLiteral("v0.setLoadingVisible(true, %1)").arg(TestHost::jsString(gifPath())));
    QVERIFY(label());
    OverlayWitness witness(view());
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(TestHttpServer::closedPort());
    QVERIFY(!m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(closed))));
    QCOMPARE(witness.seen.value(0), QStringLiteral("started:running,shown"));
    QCOMPARE(witness.seen.last(), QStringLiteral("finished:stopped,hidden"));
    QVERIFY(label()->isHidden());
    QCOMPARE(label()->movie()->state(), QMovie::NotRunning);
}

void tst_Overlay::statesWithoutOverlay_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("off") << QStringLiteral("v0.setLoadingVisible(false, %1)").arg(TestHost::jsString(gifPath()));
    QTest::newRow("enabled, no path") << QStringLiteral("v0.setLoadingVisible(true)");
    QTest::newRow("enabled, empty path") << QStringLiteral("v0.setLoadingVisible(true, '', 40, 30)");
}

void tst_Overlay::statesWithoutOverlay()
{
    QFETCH(QString, call);
    // Start from a built overlay: each of these calls takes it away.
    m_host->js(QStringLiteral("v0.setLoadingVisible(true, %1)").arg(TestHost::jsString(gifPath())));
    QPointer<QLabel> old = label();
    QPointer<QMovie> oldMovie = old->movie();
    QPointer<QLayout> oldLayout = view()->layout();
    QVERIFY(old && oldMovie && oldLayout);

    m_host->js(call);
    QTRY_VERIFY(!old && !oldMovie);
    QVERIFY(!oldLayout);
    QVERIFY(!label());

    OverlayWitness witness(view());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/page.html"))))));
    QCOMPARE(witness.seen, QStringList({ QStringLiteral("started:none"), QStringLiteral("finished:none") }));
    QCOMPARE(m_host->js(QStringLiteral("qxtest.count('onLoadStarted', 'v0')")).toInt(), 1);
}

void tst_Overlay::rebuiltOverlayIsLaidOutLikeTheFirst()
{
    const QString setUp = QStringLiteral("v0.setLoadingVisible(true, %1, 40, 30)").arg(TestHost::jsString(gifPath()));
    m_host->js(setUp);
    QPointer<QLabel> first = label();
    QPointer<QMovie> firstMovie = first->movie();
    QTRY_VERIFY(first->isVisible());
    QTRY_VERIFY(first->geometry().top() > 0);
    const QRect placed = first->geometry();
    // The fixed size policy lets the layout size the label from the animation's frames.
    QCOMPARE(placed.size(), firstMovie->currentPixmap().size());
    // Centred by the view's layout.
    QVERIFY(qAbs(placed.center().x() - view()->width() / 2) <= 1);
    QVERIFY(qAbs(placed.center().y() - view()->height() / 2) <= 1);

    m_host->js(setUp);
    QTRY_VERIFY(!first && !firstMovie);
    QLabel *second = label();
    QVERIFY(second);
    QCOMPARE(view()->findChildren<QLabel *>().size(), 1);
    QCOMPARE(view()->findChildren<QLayout *>().size(), 1);
    QVERIFY(view()->layout()->indexOf(second) >= 0);
    QCOMPARE(second->movie()->state(), QMovie::Running);
    QTRY_VERIFY(second->isVisible());
    QTRY_COMPARE(second->geometry(), placed);
}

void tst_Overlay::unreadableAnimation()
{
    m_host->js(QStringLiteral("v0.setLoadingVisible(true, '/nonexistent/loading.gif', 40, 30)"));
    QLabel *overlay = label();
    QVERIFY(overlay);
    QVERIFY(overlay->movie());
    QVERIFY(!overlay->movie()->isValid());
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(m_server.url(QStringLiteral("/page.html"))))));
    QVERIFY(overlay->isHidden());
}

void tst_Overlay::animationPathNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("taken");

    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("symbolic link to a FIFO") << "link to fifo" << false;
    QTest::newRow("character device") << "device" << false;
    QTest::newRow("directory") << "directory" << false;
    QTest::newRow("symbolic link to the animation") << "link to gif" << true;
}

void tst_Overlay::animationPathNotAFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString path = dir.filePath(QStringLiteral("target"));
    if (kind == QLatin1String("fifo")) {
        path = fifo;
    } else if (kind == QLatin1String("link to fifo")) {
        QVERIFY(QFile::link(fifo, path));
    } else if (kind == QLatin1String("link to gif")) {
        QVERIFY(QFile::link(gifPath(), path));
    } else if (kind == QLatin1String("directory")) {
        path = dir.path();
    } else if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        QSKIP("mknod needs the right to make device files");
    }

    m_host->js(QStringLiteral("v0.setLoadingVisible(true, %1, 40, 30)").arg(TestHost::jsString(gifPath())));
    QLabel *before = label();
    QVERIFY(before && before->movie());
    // A FIFO would hold the GUI thread here for ever if it were opened.
    m_host->js(QStringLiteral("v0.setLoadingVisible(true, %1, 40, 30)").arg(TestHost::jsString(path)));
    QVERIFY(settle());
    QLabel *after = label();
    QVERIFY(after && after->movie());
    if (taken) {
        QVERIFY(after != before);
        QCOMPARE(after->movie()->fileName(), path);
    } else {
        // Refused: the overlay shown before stays as it was.
        QCOMPARE(after, before);
        QCOMPARE(after->movie()->fileName(), gifPath());
        QCOMPARE(after->movie()->state(), QMovie::Running);
    }
}

void tst_Overlay::animationGoesWithTheView()
{
    QPluginLoader loader(QStringLiteral(QXWEBKIT_TEST_PLUGIN_FILE));
    auto *plugin = qobject_cast<QxWebKitPluginInterface *>(loader.instance());
    QVERIFY(plugin);
    QObject *view = plugin->create(QStringLiteral(QxWebKitPluginInterface_mimeType), QUrl(), {}, {});
    QVERIFY(view);
    QVERIFY(QMetaObject::invokeMethod(view, "setLoadingVisible", Q_ARG(bool, true), Q_ARG(QString, gifPath())));
    QLabel *overlay = view->findChild<QLabel *>();
    QVERIFY(overlay);
    QPointer<QMovie> movie = overlay->movie();
    QVERIFY(movie);
    delete view;
    QVERIFY(!movie);
}

void tst_Overlay::printPreviewShowsThePage()
{
    QString tall = QStringLiteral("<body>");
    for (int i = 0; i < 200; ++i)
        tall += QStringLiteral("<p>Line %1 of the page to print</p>").arg(i);
    QVERIFY(m_host->runAndWaitLoad(QStringLiteral("v0.html(%1)").arg(TestHost::jsString(tall))));

    int pages = -1;
    bool opened = false;
    ModalPoller answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(modal);
        if (!dialog)
            return false;
        opened = true;
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>())
            pages = preview->pageCount();
        return pages > 1;
    }, 10000);
    m_host->js(QStringLiteral("v0.printPreview()"));
    QVERIFY(opened);
    // 200 paragraphs take several pages: the preview holds the view's own page.
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(tst_Overlay)
#include "tst_overlay.moc"
