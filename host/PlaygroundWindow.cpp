#include "PlaygroundWindow.h"

#include "QxHostPluginFactory.h"

#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

const QUrl &PlaygroundWindow::defaultPage()
{
    static const QUrl page(QStringLiteral("qrc:/playground/index.html"));
    return page;
}

PlaygroundWindow::PlaygroundWindow(const QString &pluginDirectory, QWidget *parent)
    : QWebView(parent)
    , m_factory(new QxHostPluginFactory(pluginDirectory, this))
{
    Q_INIT_RESOURCE(playground);
    // Both are needed for <object> elements to reach the plug-in factory.
    settings()->setAttribute(QWebSettings::PluginsEnabled, true);
    settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    page()->setPluginFactory(m_factory);
    setWindowTitle(QStringLiteral("QxWebkit playground"));
    resize(1280, 860);
}

PlaygroundWindow::~PlaygroundWindow()
{
    QxHostPluginFactory::releaseEmbeddedFocus(this);
}

QVariant PlaygroundWindow::js(const QString &script)
{
    return page()->mainFrame()->evaluateJavaScript(script);
}
