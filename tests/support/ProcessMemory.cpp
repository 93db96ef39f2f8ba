// SPDX-License-Identifier: MIT
#include "ProcessMemory.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>

namespace {

qint64 statusMb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

} // namespace

namespace ProcessMemory {

qint64 residentMb()
{
    return statusMb("VmRSS:");
}

qint64 peakMb()
{
    return statusMb("VmHWM:");
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace ProcessMemory
