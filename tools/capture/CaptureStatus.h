// SPDX-License-Identifier: MIT
#ifndef CAPTURESTATUS_H
#define CAPTURESTATUS_H

#include <QtCore/QString>

// How a run ends: the exit status of the process, and the "status" of each
// report line.
namespace CaptureStatus {

enum Code {
    Written = 0,
    NoPlugin = 1,
    BadArgument = 2,
    LoadFailed = 3,
    TimedOut = 4,
    NotWritable = 5,
    NothingCaptured = 6,
    // A batch in which any item failed.
    SomeFailed = 7,
};

// The codes as --help lists them.
QString helpText();

} // namespace CaptureStatus

#endif // CAPTURESTATUS_H
