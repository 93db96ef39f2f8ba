// SPDX-License-Identifier: MIT
#include "PictureSaver.h"

#include <QxHostView.h>

#include <QtCore/QCommandLineParser>
#include <QtCore/QScopedPointer>
#include <QtCore/QTimer>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWidgets/QApplication>

namespace {

// Only a window needs a display: --help is answered without one.
bool asksForHelp(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QScopedPointer<QCoreApplication> app(asksForHelp(argc, argv) ? new QCoreApplication(argc, argv)
                                                                 : new QApplication(argc, argv));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("Where the page's pictures go."));
    const QCommandLineOption automatic(QStringLiteral("save-and-quit"),
                                       QStringLiteral("Save a picture once the view has loaded, then quit."));
    parser.addOption(automatic);
    parser.process(*app);
    const QStringList arguments = parser.positionalArguments();

    // Plug-ins and JavaScript on, the installed plug-in's factory installed.
    QxHostView view;
    PictureSaver saver(arguments.value(0, QStringLiteral("picture.png")), parser.isSet(automatic));
    QObject::connect(view.page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, &saver, [&] {
        view.page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("host"), &saver);
    });
    QObject::connect(&saver, &PictureSaver::finished, app.data(), [](bool ok) {
        // Leave the page's call first.
        QTimer::singleShot(0, [ok] { QCoreApplication::exit(ok ? 0 : 1); });
    });

    view.load(QUrl(QStringLiteral("qrc:/host.html")));
    view.resize(520, 400);
    view.show();
    return app->exec();
}
