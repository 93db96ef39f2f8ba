// SPDX-License-Identifier: MIT
#ifndef PLAYGROUNDWINDOW_H
#define PLAYGROUNDWINDOW_H

#include <QxHostView.h>

class PlaygroundHost;
class PlaygroundServer;

// The playground: a host window whose whole user interface is the bundled host
// page (resources/index.html), which embeds QxWebView and drives every slot.
class PlaygroundWindow : public QxHostView
{
    Q_OBJECT

public:
    static const QUrl &defaultPage();

    explicit PlaygroundWindow(const QString &pluginDirectory, QWidget *parent = nullptr);

    QVariant js(const QString &script) { return evaluateJavaScript(script); }
    // The local HTTP server's address (http://127.0.0.1:PORT/).
    QUrl serverUrl() const;

private:
    void addHostObject();
    void inspectDrivenView();

    PlaygroundServer *m_server;
    PlaygroundHost *m_host;
};

#endif // PLAYGROUNDWINDOW_H
