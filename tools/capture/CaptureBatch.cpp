// SPDX-License-Identifier: MIT
#include "CaptureBatch.h"

#include "CaptureJob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// The exit status of a batch in which any item failed.
const int someFailed = 7;

// Past its own time-out an item is given this long before it is killed:
// a page spinning in script holds the event loop that would time it out.
const int killGraceMs = 15000;

void say(const QString &text)
{
    std::fprintf(stderr, "qxwebkit-capture: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

CaptureBatch::CaptureBatch(const CaptureOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
}

void CaptureBatch::start()
{
    QString error;
    if (!readItems(&error)) {
        say(error);
        emit done(CaptureJob::BadArgument);
        return;
    }
    if (!m_options.report.isEmpty()) {
        const bool opened = m_options.report == QLatin1String("-")
                ? m_report.open(stdout, QIODevice::WriteOnly)
                : (m_report.setFileName(m_options.report), m_report.open(QIODevice::WriteOnly | QIODevice::Append));
        if (!opened) {
            say(QStringLiteral("cannot write the report %1: %2").arg(m_options.report, m_report.errorString()));
            emit done(CaptureJob::NotWritable);
            return;
        }
    }
    m_clock.start();
    if (m_items.isEmpty()) {
        say(QStringLiteral("the batch holds no item"));
        emit done(0);
        return;
    }
    while (m_running < m_options.jobs && m_next < m_items.size())
        launchNext();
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
            *error = QStringLiteral("%1 line %2: expected URL OUT, got '%3'").arg(m_options.batch).arg(number).arg(line);
            return false;
        }
        const QString output = QDir::cleanPath(QFileInfo(fields.at(1)).absoluteFilePath());
        if (outputLines.contains(output)) {
            *error = QStringLiteral("%1 line %2: %3 is the output of line %4 already")
                             .arg(m_options.batch).arg(number).arg(fields.at(1)).arg(outputLines.value(output));
            return false;
        }
        outputLines.insert(output, number);
        m_items.append({ fields.at(0), fields.at(1) });
    }
    return true;
}

void CaptureBatch::launchNext()
{
    const int index = m_next++;
    auto *process = new QProcess(this);
    const qint64 started = m_clock.elapsed();
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, process, index, started] { itemFinished(process, index, started); });
    connect(process, &QProcess::errorOccurred, this, [this, process, index, started](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            itemFinished(process, index, started);
    });
    auto *killer = new QTimer(process);
    killer->setSingleShot(true);
    connect(killer, &QTimer::timeout, process, &QProcess::kill);
    killer->start(m_options.timeoutMs + killGraceMs);
    ++m_running;
    // After "--", a URL or OUT that starts with '-' is not read as an option.
    process->start(QCoreApplication::applicationFilePath(),
                   m_options.itemArguments() << QStringLiteral("--report") << QStringLiteral("-") << QStringLiteral("--")
                                             << m_items.at(index).url << m_items.at(index).output);
}

void CaptureBatch::itemFinished(QProcess *process, int index, qint64 started)
{
    const Item &item = m_items.at(index);
    const bool crashed = process->error() == QProcess::FailedToStart || process->exitStatus() != QProcess::NormalExit;
    QJsonObject line = QJsonDocument::fromJson(process->readAllStandardOutput()).object();
    const QList<QByteArray> messages = process->readAllStandardError().trimmed().split('\n');
    QString message = QString::fromLocal8Bit(messages.last()).remove(QRegularExpression(QStringLiteral("^qxwebkit-capture: ")));
    const int status = crashed ? -1 : process->exitCode();
    if (crashed) {
        message = process->error() == QProcess::FailedToStart
                ? QStringLiteral("could not start a capture process: %1").arg(process->errorString())
                : QStringLiteral("the capture process crashed or was killed");
    }
    if (line.isEmpty() || crashed) {
        line = { { QStringLiteral("url"), item.url }, { QStringLiteral("output"), item.output },
                 { QStringLiteral("width"), 0 }, { QStringLiteral("height"), 0 },
                 { QStringLiteral("message"), message } };
    }
    line.insert(QStringLiteral("status"), status);
    line.insert(QStringLiteral("ms"), m_clock.elapsed() - started);
    process->deleteLater();
    --m_running;
    ++m_done;
    if (status != 0)
        m_failures << QStringLiteral("failed: %1 -> %2: %3").arg(item.url, item.output, message);
    writeReport(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    progress();

    if (m_next < m_items.size()) {
        launchNext();
        return;
    }
    if (m_running > 0)
        return;
    for (const QString &failure : qAsConst(m_failures))
        say(failure);
    say(QStringLiteral("captured %1 of %2 in %3 s").arg(m_items.size() - m_failures.size()).arg(m_items.size())
                .arg(m_clock.elapsed() / 1000.0, 0, 'f', 1));
    emit done(m_failures.isEmpty() ? 0 : someFailed);
}

void CaptureBatch::progress()
{
    const double seconds = qMax<qint64>(1, m_clock.elapsed()) / 1000.0;
    const QString text = QStringLiteral("qxwebkit-capture: %1/%2 done, %3 pages/s, %4 failed")
                                 .arg(m_done).arg(m_items.size()).arg(m_done / seconds, 0, 'f', 2).arg(m_failures.size());
    // On a terminal the line is rewritten in place; a log gets one line each.
    const bool terminal = isatty(fileno(stderr));
    std::fprintf(stderr, terminal ? "\r%s%s" : "%s%s", text.toLocal8Bit().constData(),
                 terminal && m_done < m_items.size() ? "" : "\n");
    std::fflush(stderr);
}

void CaptureBatch::writeReport(const QByteArray &line)
{
    if (!m_report.isOpen())
        return;
    if (m_report.write(line) != line.size() || !m_report.flush())
        say(QStringLiteral("cannot write the report %1: %2").arg(m_options.report, m_report.errorString()));
}
