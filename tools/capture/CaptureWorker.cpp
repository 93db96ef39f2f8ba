// SPDX-License-Identifier: MIT
#include "CaptureWorker.h"

#include "CaptureJob.h"
#include "CaptureReport.h"
#include "ExitGuard.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>

#include <malloc.h>

CaptureWorker::CaptureWorker(const CaptureOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_host(options.pluginDirectory)
{
    m_options.report = QStringLiteral("-");
}

void CaptureWorker::start()
{
    // Every item allocates and frees the same large buffers (a band of the
    // picture, the page's layout): kept in the heap instead of handed back
    // to the system, the next item finds them without page faults.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (!m_input.open(stdin, QIODevice::ReadOnly)) {
        emit done(CaptureStatus::BadArgument);
        return;
    }
    // The host page is loaded once, before the first item.
    connect(&m_host, &CaptureHostPage::loaded, this, [this](bool ok) {
        if (ok)
            next();
        else
            emit done(CaptureStatus::NoPlugin);
    });
    m_host.load();
}

void CaptureWorker::next()
{
    // The batch sends the next item once this one's report line is in.
    const QByteArray line = m_input.readLine();
    if (line.isEmpty()) {
        emit done(0);
        return;
    }
    const QJsonObject item = QJsonDocument::fromJson(line).object();
    CaptureOptions options = m_options;
    options.encoderThreads = qBound(1, item.value(QStringLiteral("threads")).toInt(1), CaptureOptions::maxEncoderThreads);
    QString error;
    if (!options.setItem(item.value(QStringLiteral("url")).toString(), item.value(QStringLiteral("output")).toString(), &error)
        || options.url.isEmpty() || options.output.isEmpty()) {
        if (error.isEmpty())
            error = QStringLiteral("URL and OUT must not be empty");
        CaptureReport::say(error);
        CaptureReport::write(options, CaptureStatus::BadArgument, error, QSize(0, 0), 0);
        QTimer::singleShot(0, this, &CaptureWorker::next);
        return;
    }
    m_job = new CaptureJob(options, m_host.view(), this);
    connect(m_job, &CaptureJob::done, this, [this] {
        // The signal may come from inside the page's script: the page goes
        // once its call chain has been left. A page that will not go in time
        // ends the worker, and the batch starts another.
        QTimer::singleShot(0, this, [this] {
            {
                const ExitGuard guard(std::chrono::seconds(1), 0);
                delete m_job;
                m_job = nullptr;
            }
            next();
        });
    });
    m_job->start();
}
