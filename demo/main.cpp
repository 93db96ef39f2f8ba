// SPDX-License-Identifier: MIT
#include "PlaygroundWindow.h"
#include <QxHostPluginFactory.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QScopedPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

namespace {

// Only the window needs a display: --help and --version are answered without one.
bool asksOnlyForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all"
            || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QScopedPointer<QCoreApplication> application(asksOnlyForText(argc, argv) ? new QCoreApplication(argc, argv)
                                                                             : new QApplication(argc, argv));
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("qxwebkit-demo"));
    QCoreApplication::setOrganizationName(QStringLiteral("QxWebkit"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QXWEBKIT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("QxWebkit playground: a host page that drives every slot of QxWebView."));
    parser.addHelpOption();
    parser.addVersionOption();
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
