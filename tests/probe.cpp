#include "TestHost.h"
#include "TestHttpServer.h"
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtGui/QMovie>

class probe : public QObject
{
    Q_OBJECT
private slots:
    void choose()
    {
        TestHost host;
        QVERIFY(host.start(1, 640, 400));
        QVERIFY(host.runAndWaitLoad("v0.html('<body style=\\\"margin:0\\\"><input id=\\\"f\\\" type=\\\"file\\\" style=\\\"position:absolute;left:20px;top:20px;width:300px;height:40px\\\"></body>')"));
        host.js("v0.setHookChooseFile(true, '/nonexistent/upload.pdf')");
        QVERIFY(host.clickElement("document.getElementById('f')"));
        qDebug() << "hooked nonexistent" << host.viewJs("var f = document.getElementById('f'); f.files.length ? f.files[0].name + ' ' + f.value : 'none'");
        host.js("v0.setHookChooseFile(true, '" QXWEBKIT_TEST_SOURCE_DIR "/data/spinner.gif')");
        QVERIFY(host.clickElement("document.getElementById('f')"));
        qDebug() << "hooked existing" << host.viewJs("var f = document.getElementById('f'); f.files.length ? f.files[0].name + ' ' + f.value : 'none'");
        host.js("v0.setHookChooseFile(false, ''); qxtest.handlers.onChooseFile = function (s, e, old) { window.old = old; e.system(false); e.message('/nonexistent/x.pdf'); }");
        QVERIFY(host.clickElement("document.getElementById('f')"));
        qDebug() << "handler nonexistent" << host.viewJs("var f = document.getElementById('f'); f.files.length ? f.files[0].name + ' ' + f.value : 'none'") << host.js("window.old");
    }
    void inlineScript()
    {
        TestHost host;
        QVERIFY(host.startWithHtml("<object id=\"browser\" type=\"application/x-morvanta-webkit\" width=\"300\" height=\"200\"></object>"
            "<script>window.early = typeof document.getElementById('browser').nav;</script>"));
        qDebug() << "inline after element" << host.js("window.early");
        QVERIFY(host.waitFor("typeof document.getElementById('browser').nav === 'function'"));
        host.js("var o = document.createElement('object'); o.type = 'application/x-morvanta-webkit'; o.id = 'b2'; document.body.appendChild(o); window.late = typeof o.nav;");
        qDebug() << "after insert" << host.js("window.late");
        QVERIFY(host.waitFor("typeof document.getElementById('b2').nav === 'function'"));
        qDebug() << "tries ok";
        host.js("var h = document.createElement('object'); h.type = 'application/x-morvanta-webkit'; h.style.display = 'none'; document.body.appendChild(h); window.hidden1 = typeof h.nav;");
        QTest::qWait(500);
        qDebug() << "display none" << host.js("window.hidden1") << host.js("typeof h.nav");
        host.js("h.style.display = 'block'; window.hidden2 = typeof h.nav;");
        qDebug() << "display block" << host.js("window.hidden2");
        TestHost host2;
        QVERIFY(host2.startWithHtml("<head><script>window.early = String(document.getElementById('browser')); document.addEventListener('DOMContentLoaded', function () { window.dcl = typeof document.getElementById('browser').nav; });</script></head><body>"
            "<object id=\"browser\" type=\"application/x-morvanta-webkit\" width=\"300\" height=\"200\"></object></body>"));
        qDebug() << "head" << host2.js("window.early") << host2.js("window.dcl");
    }
    void overlay()
    {
        TestHost host;
        QVERIFY(host.start(1, 640, 400));
        QWidget *w = qobject_cast<QWidget *>(host.view());
        host.js("v0.setLoadingVisible(true, '" QXWEBKIT_TEST_SOURCE_DIR "/data/spinner.gif', 48, 48)");
        QLabel *label = w->findChild<QLabel *>();
        qDebug() << "label" << label << (label ? label->isVisible() : false);
        QTest::qWait(100);
        qDebug() << "label after turn" << (label ? label->isVisible() : false) << label->movie()->state() << label->geometry();
        QTest::qWait(1000);
        qDebug() << "label after 1s" << (label ? label->isVisible() : false);
        QVERIFY(host.runAndWaitLoad("v0.html('<p>x</p>')"));
        qDebug() << "label after load" << label->isVisible() << label->movie()->state();
        host.js("v0.setLoadingVisible(true)");
        QTest::qWait(100);
        qDebug() << "labels" << w->findChildren<QLabel *>().size();
    }
};
QTEST_MAIN(probe)
#include "probe.moc"
