#ifndef PLAYGROUNDWINDOW_H
#define PLAYGROUNDWINDOW_H

#include <QtWebKitWidgets/QWebView>

class QxHostPluginFactory;

// The playground: a host window whose whole user interface is the bundled host
// page (resources/index.html), which embeds QxWebView and drives every slot.
class PlaygroundWindow : public QWebView
{
    Q_OBJECT

public:
    static const QUrl &defaultPage();

    explicit PlaygroundWindow(const QString &pluginDirectory, QWidget *parent = nullptr);
    ~PlaygroundWindow() override;

    QxHostPluginFactory *factory() const { return m_factory; }
    QVariant js(const QString &script);

private:
    QxHostPluginFactory *m_factory;
};

#endif // PLAYGROUNDWINDOW_H
