// SPDX-License-Identifier: MIT
#include "PlaygroundWindow.h"
#include <QxHostPluginFactory.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qxwebkit-demo"));
    QApplication::setOrganizationName(QStringLiteral("QxWebkit"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("QxWebkit playground: a host page that drives every slot of QxWebView."));
    parser.addHelpOption();
    QCommandLineOption pluginDirOption(QStringLiteral("plugin-dir"),
                                       QStringLiteral("Directory to load plug-ins from."),
                                       QStringLiteral("dir"), QxHostPluginFactory::defaultPluginDirectory());
    QCommandLineOption quitOption(QStringLiteral("quit-after-load"),
                                  QStringLiteral("Quit once the host page has loaded (for smoke tests)."));
    parser.addOption(pluginDirOption);
    parser.addOption(quitOption);
    parser.addPositionalArgument(QStringLiteral("page"), QStringLiteral("Host page to show (default: the bundled playground)."));
    parser.process(app);

    PlaygroundWindow window(parser.value(pluginDirOption));
    const QStringList pages = parser.positionalArguments();
    const QUrl page = pages.isEmpty() ? PlaygroundWindow::defaultPage()
                                      : QUrl::fromUserInput(pages.first(), QDir::currentPath());
    if (parser.isSet(quitOption)) {
        QObject::connect(&window, &QWebView::loadFinished, &app, [&app](bool ok) {
            QTimer::singleShot(0, &app, [&app, ok] { app.exit(ok ? 0 : 1); });
        });
    }
    window.load(page);
    window.show();
    return app.exec();
}
