#include "CaptureJob.h"
#include "CaptureOptions.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Headless unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qxwebkit-capture"));
    QApplication::setOrganizationName(QStringLiteral("QxWebkit"));

    CaptureOptions options;
    QString error;
    if (!options.parse(QApplication::arguments(), &error)) {
        std::fprintf(stderr, "qxwebkit-capture: %s (see --help)\n", error.toLocal8Bit().constData());
        return CaptureJob::BadArgument;
    }
    if (!options.helpText.isEmpty()) {
        std::fputs(options.helpText.toLocal8Bit().constData(), stdout);
        return 0;
    }

    CaptureJob job(options);
    QObject::connect(&job, &CaptureJob::done, &app, [](int code) {
        // Leave the signal's call chain (it comes from inside page script) first.
        QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
    });
    QTimer::singleShot(0, &job, &CaptureJob::start);
    return app.exec();
}
