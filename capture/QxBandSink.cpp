// SPDX-License-Identifier: MIT
#include "QxBandSink.h"

#include <QtCore/QtGlobal>

#include <climits>

QxBandSink::~QxBandSink() = default;

int QxBandSink::bandHeight(int width) const
{
    const qint64 bandBytes = qint64(16) * 1024 * 1024;
    return int(qBound<qint64>(1, bandBytes / 4 / qMax(width, 1), INT_MAX));
}
