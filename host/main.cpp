#include "QxHostPluginFactory.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qxwebkit-demo"));
    QApplication::setOrganizationName(QStringLiteral("QxWebkit"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo host that embeds QxWebView in a host page."));
    parser.addHelpOption();
    QCommandLineOption pluginDirOption(QStringLiteral("plugin-dir"),
                                       QStringLiteral("Directory to load plug-ins from."),
                                       QStringLiteral("dir"), QxHostPluginFactory::defaultPluginDirectory());
    QCommandLineOption quitOption(QStringLiteral("quit-after-load"),
                                  QStringLiteral("Quit once the host page has loaded (for smoke tests)."));
    parser.addOption(pluginDirOption);
    parser.addOption(quitOption);
    parser.addPositionalArgument(QStringLiteral("page"), QStringLiteral("Host page to show (default: the bundled demo page)."));
    parser.process(app);

    QxHostPluginFactory factory(parser.value(pluginDirOption));

    QWebView window;
    window.settings()->setAttribute(QWebSettings::PluginsEnabled, true);
    window.settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    window.page()->setPluginFactory(&factory);
    window.resize(1100, 800);
    window.setWindowTitle(QStringLiteral("QxWebkit demo"));

    const QStringList pages = parser.positionalArguments();
    const QUrl page = pages.isEmpty() ? QUrl(QStringLiteral("qrc:/demo/index.html"))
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
