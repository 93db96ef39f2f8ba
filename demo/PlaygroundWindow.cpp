// SPDX-License-Identifier: MIT
#include "PlaygroundWindow.h"
#include "PlaygroundHost.h"
#include "PlaygroundServer.h"

#include <QtWidgets/QShortcut>

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

const QUrl &PlaygroundWindow::defaultPage()
{
    static const QUrl page(QStringLiteral("qrc:/playground/index.html"));
    return page;
}

PlaygroundWindow::PlaygroundWindow(const QString &pluginDirectory, QWidget *parent)
    : QxHostView(pluginDirectory, parent)
    , m_server(new PlaygroundServer(this))
    , m_host(new PlaygroundHost(this, m_server))
{
    Q_INIT_RESOURCE(playground);
    setWindowTitle(QStringLiteral("QxWebkit playground"));
    // Below this the panels would overlap or their tab row wrap.
    setMinimumSize(960, 640);
    resize(1280, 800);
    // A playground is for looking inside: "Inspect" in every context menu.
    setInspectorEnabled(true);
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &PlaygroundWindow::addHostObject);
    // F12, as in a browser, wherever the focus is in the window (an
    // embedded view included).
    auto *inspect = new QShortcut(QKeySequence(Qt::Key_F12), this);
    inspect->setContext(Qt::WindowShortcut);
    connect(inspect, &QShortcut::activated, this, &PlaygroundWindow::inspectDrivenView);
}

QUrl PlaygroundWindow::serverUrl() const
{
    return m_server->url();
}

void PlaygroundWindow::inspectDrivenView()
{
    // The driven view is the host page's to say; a page of the command line
    // has none, and gets the host page's inspector.
    const QString driven = page()->mainFrame()->evaluateJavaScript(
                                                      QStringLiteral("window.playground && playground.active || ''"))
                                   .toString();
    if (driven.isEmpty() || !m_host->inspectView(driven))
        m_host->inspectHostPage();
}

void PlaygroundWindow::addHostObject()
{
    // The host object writes files: only the bundled page gets it, never a
    // page given on the command line.
    const QUrl url = page()->mainFrame()->url();
    if (url.scheme() == QLatin1String("qrc") && url.path().startsWith(QLatin1String("/playground/")))
        page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("playgroundHost"), m_host);
}
