// SPDX-License-Identifier: MIT
#ifndef PLAYGROUNDWINDOW_H
#define PLAYGROUNDWINDOW_H

#include <QxHostView.h>

class PlaygroundHost;

// The playground: a host window whose whole user interface is the bundled host
// page (resources/index.html), which embeds QxWebView and drives every slot.
class PlaygroundWindow : public QxHostView
{
    Q_OBJECT

public:
    static const QUrl &defaultPage();

    explicit PlaygroundWindow(const QString &pluginDirectory, QWidget *parent = nullptr);

    QVariant js(const QString &script) { return evaluateJavaScript(script); }

private:
    void addHostObject();

    PlaygroundHost *m_host;
};

#endif // PLAYGROUNDWINDOW_H
