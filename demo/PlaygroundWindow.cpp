// SPDX-License-Identifier: MIT
#include "PlaygroundWindow.h"
#include "PlaygroundHost.h"

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

const QUrl &PlaygroundWindow::defaultPage()
{
    static const QUrl page(QStringLiteral("qrc:/playground/index.html"));
    return page;
}

PlaygroundWindow::PlaygroundWindow(const QString &pluginDirectory, QWidget *parent)
    : QxHostView(pluginDirectory, parent)
    , m_host(new PlaygroundHost(this))
{
    Q_INIT_RESOURCE(playground);
    setWindowTitle(QStringLiteral("QxWebkit playground"));
    // Below this the panels would overlap or their tab row wrap.
    setMinimumSize(960, 640);
    resize(1280, 800);
    // A playground is for looking inside: "Inspect" in every context menu.
    setInspectorEnabled(true);
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &PlaygroundWindow::addHostObject);
}

void PlaygroundWindow::addHostObject()
{
    // The host object writes files: only the bundled page gets it, never a
    // page given on the command line.
    const QUrl url = page()->mainFrame()->url();
    if (url.scheme() == QLatin1String("qrc") && url.path().startsWith(QLatin1String("/playground/")))
        page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("playgroundHost"), m_host);
}
