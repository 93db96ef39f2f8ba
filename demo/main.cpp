#include "PlaygroundWindow.h"
#include <QxHostPluginFactory.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

// Polls the host page until its embedded view has shown its first page, then
// writes a picture of the whole window (used for the documentation).
void grabWhenReady(PlaygroundWindow *window, const QString &fileName)
{
    auto *timer = new QTimer(window);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, clock, fileName] {
        const bool ready = window->js(QStringLiteral("window.playground && playground.ready")).toBool();
        if (!ready && clock->elapsed() < 20000)
            return;
        timer->stop();
        delete clock;
        const bool saved = ready && window->grab().save(fileName, "PNG");
        if (!saved)
            std::fprintf(stderr, "qxwebkit-demo: could not write %s\n", qPrintable(fileName));
        QCoreApplication::exit(saved ? 0 : 1);
    });
    timer->start(100);
}

} // namespace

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
    QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                        QStringLiteral("Write a picture of the window once the view has loaded, then quit."),
                                        QStringLiteral("file.png"));
    screenshotOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(pluginDirOption);
    parser.addOption(quitOption);
    parser.addOption(screenshotOption);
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
    if (parser.isSet(screenshotOption))
        grabWhenReady(&window, parser.value(screenshotOption));
    window.load(page);
    window.show();
    return app.exec();
}
