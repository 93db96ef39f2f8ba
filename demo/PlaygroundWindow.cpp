#include "PlaygroundWindow.h"

const QUrl &PlaygroundWindow::defaultPage()
{
    static const QUrl page(QStringLiteral("qrc:/playground/index.html"));
    return page;
}

PlaygroundWindow::PlaygroundWindow(const QString &pluginDirectory, QWidget *parent)
    : QxHostView(pluginDirectory, parent)
{
    Q_INIT_RESOURCE(playground);
    setWindowTitle(QStringLiteral("QxWebkit playground"));
    resize(1280, 860);
}
