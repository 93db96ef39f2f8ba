#include "HostFactory.h"

#include <QxWebKitPluginInterface.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <cstdio>

static int fail(const char *what)
{
    std::fprintf(stderr, "qxwebkit-consumer: %s\n", what);
    return 1;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qstrcmp(QxWebKitPluginInterface_iid, PACKAGE_IID) != 0)
        return fail("the header's IID differs from the package's");
    if (QFileInfo(QStringLiteral(PACKAGE_PLUGIN_FILE)).absolutePath() != QFileInfo(QStringLiteral(PLUGIN_DIR)).absoluteFilePath())
        return fail("QxWebkit_PLUGIN_FILE is not in the plug-in directory");

    HostFactory factory(QStringLiteral(PLUGIN_DIR));
    if (factory.plugins().isEmpty())
        return fail("no QxWebkit plug-in in the installed plug-in directory");

    QWebView host;
    host.settings()->setAttribute(QWebSettings::PluginsEnabled, true);
    host.page()->setPluginFactory(&factory);
    host.setHtml(QStringLiteral("<object id='v' type='application/x-morvanta-webkit' width='300' height='200'></object>"));
    host.show();

    QElapsedTimer clock;
    clock.start();
    QWebFrame *frame = host.page()->mainFrame();
    const QString probe = QStringLiteral("var v = document.getElementById('v');"
                                         "typeof v.html === 'function' && (v.html('<p>installed</p>'), v.html().indexOf('installed') >= 0)");
    while (!frame->evaluateJavaScript(probe).toBool()) {
        if (clock.elapsed() > 15000)
            return fail("the host page got no working view");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::printf("qxwebkit-consumer: embedded a view from %s\n", PACKAGE_PLUGIN_FILE);
    return 0;
}
