// SPDX-License-Identifier: MIT
#ifndef PROCESSMEMORY_H
#define PROCESSMEMORY_H

#include <QtCore/QtGlobal>

// This process's own memory, from /proc/self; -1 where it cannot be read.
namespace ProcessMemory {

// Resident memory now, in MiB.
qint64 residentMb();
// The peak resident memory since the start or the last resetPeak(), in MiB.
qint64 peakMb();
bool resetPeak();

} // namespace ProcessMemory

#endif // PROCESSMEMORY_H
