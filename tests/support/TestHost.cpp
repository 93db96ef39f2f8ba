// SPDX-License-Identifier: MIT
#include "TestHost.h"

#include <QxHostPluginFactory.h>
#include <QxHostView.h>
#include <QxWebKitPluginInterface.h>

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

namespace {

QString hostScript()
{
    QFile file(QStringLiteral(":/qxtest/hostpage.js"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

TestHost::TestHost(QObject *parent)
    : QObject(parent)
    , m_hostView(new QxHostView(pluginDirectory()))
{
    Q_INIT_RESOURCE(support);
    m_hostView->resize(1024, 768);
    m_hostView->show();
}

TestHost::~TestHost()
{
    delete m_hostView.data();
}

QWebView *TestHost::hostView() const
{
    return m_hostView;
}

QxHostPluginFactory *TestHost::factory() const
{
    return m_hostView->pluginFactory();
}

QString TestHost::pluginDirectory()
{
    return QStringLiteral(QXWEBKIT_TEST_PLUGIN_DIR);
}

bool TestHost::start(int views, int width, int height)
{
    QString objects;
    for (int i = 0; i < views; ++i) {
        objects += QStringLiteral("<object id=\"v%1\" type=\"" QxWebKitPluginInterface_mimeType "\" "
                                  "width=\"%2\" height=\"%3\"></object>\n")
                           .arg(i)
                           .arg(width)
                           .arg(height);
    }
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                  "<style>body{margin:0} object{display:block}</style></head><body>\n")
                   + objects + QStringLiteral("</body></html>");
    if (!startWithHtml(html))
        return false;
    for (int i = 0; i < views; ++i) {
        if (!waitFor(QStringLiteral("typeof document.getElementById('v%1').html === 'function'").arg(i))) {
            qWarning() << "view" << i << "did not come up; plug-in load errors:" << factory()->loadErrors()
                       << factory()->plugins().size() << js(QStringLiteral("typeof document.getElementById('v%1').html").arg(i));
            return false;
        }
    }
    // A name each view carries, so that host-page code can tell which view a
    // signal's sender is (script wrappers of one object are not identical).
    const QList<QObject *> created = factory()->createdObjects();
    for (int i = 0; i < created.size(); ++i)
        created.at(i)->setProperty("qxtestName", QStringLiteral("view%1").arg(i));
    js(QStringLiteral("for (var i = 0; i < %1; ++i) qxtest.record(document.getElementById('v' + i), 'v' + i);").arg(views));
    return true;
}

bool TestHost::startWithHtml(const QString &html)
{
    QSignalSpy loaded(m_hostView.data(), &QWebView::loadFinished);
    QObject::connect(
            m_hostView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, [this] {
                m_hostView->page()->mainFrame()->evaluateJavaScript(hostScript());
            },
            Qt::UniqueConnection);
    m_hostView->setHtml(html, QUrl(QStringLiteral("http://host.invalid/")));
    // setHtml may finish before it returns.
    if (loaded.isEmpty() && !loaded.wait(15000))
        return false;
    return loaded.first().first().toBool();
}

QVariant TestHost::js(const QString &script)
{
    return m_hostView->page()->mainFrame()->evaluateJavaScript(script);
}

bool TestHost::waitFor(const QString &condition, int timeoutMs)
{
    return waitFor(m_hostView->page()->mainFrame(), condition, timeoutMs);
}

bool TestHost::waitFor(QWebFrame *frame, const QString &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!frame->evaluateJavaScript(condition).toBool()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

bool TestHost::runAndWaitLoad(const QString &script, int view, int timeoutMs)
{
    const int before = js(QStringLiteral("qxtest.count('onLoadFinished', 'v%1')").arg(view)).toInt();
    js(script);
    if (!waitFor(QStringLiteral("qxtest.count('onLoadFinished', 'v%1') > %2").arg(view).arg(before), timeoutMs))
        return false;
    return js(QStringLiteral("qxtest.last('onLoadFinished', 'v%1').args[0]").arg(view)).toBool();
}

QObject *TestHost::view(int index) const
{
    const QList<QObject *> created = factory()->createdObjects();
    return index < created.size() ? created.at(index) : nullptr;
}

QString TestHost::jsString(const QString &text)
{
    const QByteArray json = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    // JSON lets these two through unescaped; older JavaScript does not.
    return QString::fromUtf8(json.mid(1, json.size() - 2))
            .replace(QChar(0x2028), QLatin1String("\\u2028"))
            .replace(QChar(0x2029), QLatin1String("\\u2029"));
}

QVariant TestHost::viewJs(const QString &script, int view)
{
    return js(QStringLiteral("v%1.eval(%2)").arg(view).arg(jsString(script)));
}

QPoint TestHost::elementCentre(const QString &elementExpr, int view)
{
    const QString script = QStringLiteral(
                                   "(function () {"
                                   "  var el = %1; if (!el) return null;"
                                   "  var r = el.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;"
                                   "  for (var w = el.ownerDocument.defaultView; w.frameElement; w = w.parent) {"
                                   "    var f = w.frameElement, fr = f.getBoundingClientRect();"
                                   "    x += fr.left + f.clientLeft; y += fr.top + f.clientTop;"
                                   "  }"
                                   "  return [Math.round(x), Math.round(y)];"
                                   "})()")
                                   .arg(elementExpr);
    const QVariantList point = viewJs(script, view).toList();
    if (point.size() != 2)
        return QPoint(-1, -1);
    return QPoint(point.at(0).toInt(), point.at(1).toInt());
}

bool TestHost::clickElement(const QString &elementExpr, int view)
{
    QWidget *widget = qobject_cast<QWidget *>(this->view(view));
    const QPoint at = elementCentre(elementExpr, view);
    if (!widget || !widget->isVisible() || !widget->rect().contains(at))
        return false;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}
