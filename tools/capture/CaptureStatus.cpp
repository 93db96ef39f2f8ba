// SPDX-License-Identifier: MIT
#include "CaptureStatus.h"

namespace CaptureStatus {

QString helpText()
{
    return QStringLiteral("Exit codes: 0 written, 1 plug-in not found, 2 bad argument, 3 load failed,\n"
                          "4 time-out, 5 output not writable, 6 nothing to capture; a batch exits 7 when any item failed.");
}

} // namespace CaptureStatus
