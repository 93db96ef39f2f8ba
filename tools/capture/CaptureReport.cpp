// SPDX-License-Identifier: MIT
#include "CaptureReport.h"

#include "CaptureOptions.h"

#include <QxLogging.h>

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>

namespace CaptureReport {

void say(const QString &text)
{
    std::fprintf(stderr, "qxwebkit-capture: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2 px").arg(size.width()).arg(size.height());
}

bool open(QFile *file, const QString &report)
{
    if (report == QLatin1String("-"))
        return file->open(stdout, QIODevice::WriteOnly);
    file->setFileName(report);
    return file->open(QIODevice::WriteOnly | QIODevice::Append);
}

void append(QFile *file, const QString &report, const QByteArray &line)
{
    if (file->write(line) != line.size() || !file->flush())
        say(QStringLiteral("cannot write the report %1: %2").arg(report, file->errorString()));
}

void write(const CaptureOptions &options, CaptureStatus::Code code, const QString &message,
           const QSize &written, qint64 ms, int pages)
{
    if (options.report.isEmpty())
        return;
    QJsonObject line {
        // As every line shows it: the output names the item.
        { QStringLiteral("url"), QxLogging::shownUrl(options.url) },
        { QStringLiteral("output"), options.output },
        { QStringLiteral("status"), int(code) },
        { QStringLiteral("width"), written.width() },
        { QStringLiteral("height"), written.height() },
        { QStringLiteral("ms"), ms },
        { QStringLiteral("message"), message },
    };
    if (pages >= 0)
        line.insert(QStringLiteral("pages"), pages);
    QFile report;
    if (!open(&report, options.report)) {
        say(QStringLiteral("cannot write the report %1: %2").arg(options.report, report.errorString()));
        return;
    }
    append(&report, options.report, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace CaptureReport
