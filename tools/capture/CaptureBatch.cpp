// SPDX-License-Identifier: MIT
#include "CaptureBatch.h"

#include "CaptureReport.h"
#include "CaptureStatus.h"

#include <QxLogging.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

// Past an item's own time-out its worker ends the capture within a second,
// even when the page holds its GUI thread; one that has not answered this
// long after is stuck past that and is killed.
const int killGraceMs = 5000;

} // namespace

using CaptureReport::say;

CaptureBatch::CaptureBatch(const CaptureOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
}

CaptureBatch::~CaptureBatch()
{
    qDeleteAll(m_workers);
}

void CaptureBatch::start()
{
    QString error;
    if (!readItems(&error)) {
        say(error);
        emit done(CaptureStatus::BadArgument);
        return;
    }
    if (!m_options.report.isEmpty() && !CaptureReport::open(&m_report, m_options.report)) {
        say(QStringLiteral("cannot write the report %1: %2").arg(m_options.report, m_report.errorString()));
        emit done(CaptureStatus::NotWritable);
        return;
    }
    m_clock.start();
    if (m_items.isEmpty()) {
        say(QStringLiteral("the batch holds no item"));
        emit done(0);
        return;
    }
    for (int i = 0; i < m_items.size(); ++i)
        m_queue.append(i);
    while (m_workers.size() < qMin(m_options.jobs, m_items.size()))
        startWorker();
}

bool CaptureBatch::readItems(QString *error)
{
    QFile input;
    const bool opened = m_options.batch == QLatin1String("-")
                                ? input.open(stdin, QIODevice::ReadOnly)
                                : (input.setFileName(m_options.batch), input.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("cannot read the batch %1: %2").arg(m_options.batch, input.errorString());
        return false;
    }
    // Items run at once: two with one output would leave one picture, and report two.
    QHash<QString, int> outputLines;
    int number = 0;
    while (!input.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Fields are split at white space, as a shell does; "double quotes" keep a path with spaces whole.
        const QStringList fields = QProcess::splitCommand(line);
        if (fields.size() != 2) {
            *error = QStringLiteral("%1 line %2: expected URL OUT, got %3 field(s)").arg(m_options.batch).arg(number).arg(fields.size());
            return false;
        }
        const QString output = QDir::cleanPath(QFileInfo(fields.at(1)).absoluteFilePath());
        if (outputLines.contains(output)) {
            *error = QStringLiteral("%1 line %2: %3 is the output of line %4 already")
                             .arg(m_options.batch)
                             .arg(number)
                             .arg(fields.at(1))
                             .arg(outputLines.value(output));
            return false;
        }
        outputLines.insert(output, number);
        m_items.append({ fields.at(0), fields.at(1) });
    }
    return true;
}

void CaptureBatch::startWorker()
{
    auto *worker = new Worker;
    worker->process = new QProcess(this);
    worker->killer = new QTimer(worker->process);
    worker->killer->setSingleShot(true);
    m_workers.append(worker);
    connect(worker->killer, &QTimer::timeout, this, [worker] {
        worker->killed = true;
        worker->process->kill();
    });
    connect(worker->process, &QProcess::readyReadStandardOutput, this, [this, worker] { readLines(worker); });
    connect(worker->process, &QProcess::readyReadStandardError, this, [worker] {
        // Its progress lines are of no use here; the last line may name a crash.
        const QList<QByteArray> lines = worker->process->readAllStandardError().trimmed().split('\n');
        if (!lines.last().isEmpty())
            worker->lastError = lines.last();
    });
    connect(worker->process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, worker] { workerEnded(worker); });
    connect(worker->process, &QProcess::errorOccurred, this, [this, worker](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            workerEnded(worker);
    });
    worker->process->start(QCoreApplication::applicationFilePath(), m_options.itemArguments() << QStringLiteral("--worker"));
    assign(worker);
}

void CaptureBatch::assign(Worker *worker)
{
    if (m_queue.isEmpty()) {
        // No more work: the worker ends at the end of its input.
        worker->item = -1;
        worker->process->closeWriteChannel();
        worker->killer->start(killGraceMs);
        return;
    }
    worker->item = m_queue.takeFirst();
    worker->started = m_clock.elapsed();
    const Item &item = m_items.at(worker->item);
    const QJsonObject line { { QStringLiteral("url"), item.url },
                             { QStringLiteral("output"), item.output },
                             { QStringLiteral("threads"), m_options.encoderThreads } };
    worker->process->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    worker->killer->start(m_options.timeoutMs + killGraceMs);
}

void CaptureBatch::readLines(Worker *worker)
{
    worker->pending += worker->process->readAllStandardOutput();
    for (int end = worker->pending.indexOf('\n'); end >= 0; end = worker->pending.indexOf('\n')) {
        const QJsonObject line = QJsonDocument::fromJson(worker->pending.left(end)).object();
        worker->pending.remove(0, end + 1);
        // Only the report line of the item in hand counts.
        if (worker->item >= 0 && line.value(QStringLiteral("output")).toString() == m_items.at(worker->item).output) {
            ++worker->captured;
            itemFinished(worker, line);
            assign(worker);
        }
    }
}

void CaptureBatch::workerEnded(Worker *worker)
{
    if (!m_workers.contains(worker))
        return;
    readLines(worker);
    m_workers.removeOne(worker);
    QProcess *process = worker->process;
    if (worker->item >= 0) {
        Item &item = m_items[worker->item];
        const bool crashed = process->error() != QProcess::FailedToStart && !worker->killed;
        if (crashed && worker->captured > 0 && !item.retried) {
            item.retried = true;
            m_queue.prepend(worker->item);
        } else {
            QString message;
            if (process->error() == QProcess::FailedToStart)
                message = QStringLiteral("could not start a capture process: %1").arg(process->errorString());
            else if (worker->killed)
                message = QStringLiteral("its capture process was stuck %1 s past the time-out and was killed")
                                  .arg(killGraceMs / 1000);
            else if (process->exitStatus() == QProcess::CrashExit)
                message = QStringLiteral("its capture process crashed (signal %1)").arg(process->exitCode());
            else
                message = QStringLiteral("its capture process ended with status %1 and no report").arg(process->exitCode());
            itemFinished(worker, { { QStringLiteral("url"), QxLogging::shownUrl(item.url) }, { QStringLiteral("output"), item.output }, { QStringLiteral("status"), -1 }, { QStringLiteral("width"), 0 }, { QStringLiteral("height"), 0 }, { QStringLiteral("message"), message } });
        }
    }
    const bool startFailed = process->error() == QProcess::FailedToStart;
    process->deleteLater();
    delete worker;
    // A worker that could not start fails its item; the next one tries again.
    if (!m_queue.isEmpty() && (startFailed || m_workers.size() < m_options.jobs))
        startWorker();
    finishIfDone();
}

void CaptureBatch::itemFinished(Worker *worker, QJsonObject line)
{
    const Item &item = m_items.at(worker->item);
    worker->killer->stop();
    worker->item = -1;
    const int status = line.value(QStringLiteral("status")).toInt(-1);
    line.insert(QStringLiteral("status"), status);
    line.insert(QStringLiteral("ms"), m_clock.elapsed() - worker->started);
    ++m_done;
    if (status != 0) {
        m_failures << QStringLiteral("failed: %1 -> %2: %3")
                              .arg(QxLogging::shownUrl(item.url), item.output, line.value(QStringLiteral("message")).toString());
    }
    writeReport(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    progress();
}

void CaptureBatch::finishIfDone()
{
    if (m_finished || !m_workers.isEmpty() || !m_queue.isEmpty())
        return;
    m_finished = true;
    for (const QString &failure : qAsConst(m_failures))
        say(failure);
    say(QStringLiteral("captured %1 of %2 in %3 s").arg(m_items.size() - m_failures.size()).arg(m_items.size()).arg(m_clock.elapsed() / 1000.0, 0, 'f', 1));
    emit done(m_failures.isEmpty() ? CaptureStatus::Written : CaptureStatus::SomeFailed);
}

void CaptureBatch::progress()
{
    const double seconds = qMax<qint64>(1, m_clock.elapsed()) / 1000.0;
    const QString text = QStringLiteral("qxwebkit-capture: %1/%2 done, %3 pages/s, %4 failed")
                                 .arg(m_done)
                                 .arg(m_items.size())
                                 .arg(m_done / seconds, 0, 'f', 2)
                                 .arg(m_failures.size());
    // On a terminal the line is rewritten in place; a log gets one line each.
    const bool terminal = isatty(fileno(stderr));
    std::fprintf(stderr, terminal ? "\r%s%s" : "%s%s", text.toLocal8Bit().constData(),
                 terminal && m_done < m_items.size() ? "" : "\n");
    std::fflush(stderr);
}

void CaptureBatch::writeReport(const QByteArray &line)
{
    if (m_report.isOpen())
        CaptureReport::append(&m_report, m_options.report, line);
}
