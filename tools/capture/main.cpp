// SPDX-License-Identifier: MIT
#include "CaptureBatch.h"
#include "CaptureHostPage.h"
#include "CaptureJob.h"
#include "CaptureOptions.h"
#include "CaptureReport.h"
#include "CaptureStatus.h"
#include "CaptureWorker.h"
#include "ExitGuard.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>

namespace {

// How long a capture's page may take to go once the capture has ended.
const std::chrono::seconds teardownLimit(1);

// Quits with code once the signal's call chain (it may come from inside page
// script) has been left.
void exitLater(int code)
{
    QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
}

} // namespace

int main(int argc, char *argv[])
{
    // Headless unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qxwebkit-capture"));
    QApplication::setApplicationVersion(QStringLiteral(QXWEBKIT_VERSION));
    QApplication::setOrganizationName(QStringLiteral("QxWebkit"));

    CaptureOptions options;
    QString error;
    if (!options.parse(QApplication::arguments(), &error)) {
        CaptureReport::say(error + QStringLiteral(" (see --help)"));
        return CaptureStatus::BadArgument;
    }
    if (!options.helpText.isEmpty()) {
        std::fputs(options.helpText.toLocal8Bit().constData(), stdout);
        return 0;
    }

    if (options.worker) {
        CaptureWorker worker(options);
        QObject::connect(&worker, &CaptureWorker::done, &app, exitLater);
        QTimer::singleShot(0, &worker, &CaptureWorker::start);
        return app.exec();
    }
    if (!options.batch.isEmpty()) {
        CaptureBatch batch(options);
        QObject::connect(&batch, &CaptureBatch::done, &app, exitLater);
        QTimer::singleShot(0, &batch, &CaptureBatch::start);
        return app.exec();
    }
    auto host = std::make_unique<CaptureHostPage>(options.pluginDirectory);
    auto *job = new CaptureJob(options, host->view());
    QObject::connect(job, &CaptureJob::done, &app, exitLater);
    QObject::connect(host.get(), &CaptureHostPage::loaded, job, [job](bool ok) {
        if (ok)
            job->start();
        else
            exitLater(CaptureStatus::NoPlugin);
    });
    QTimer::singleShot(0, host.get(), &CaptureHostPage::load);
    const int code = app.exec();
    // The cookie file and the cache are written as the page goes.
    ExitGuard guard(teardownLimit, code);
    delete job;
    host.reset();
    return code;
}
