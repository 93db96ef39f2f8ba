// SPDX-License-Identifier: MIT
#include "DeadlineSink.h"

DeadlineSink::DeadlineSink(QxBandSink *sink, const QDeadlineTimer &deadline)
    : m_sink(sink)
    , m_deadline(deadline)
{
}

bool DeadlineSink::begin(const QSize &size)
{
    return !expired() && m_sink->begin(size);
}

bool DeadlineSink::writeBand(const QImage &band)
{
    return !expired() && m_sink->writeBand(band);
}

bool DeadlineSink::finish()
{
    return !expired() && m_sink->finish();
}

// The bands are the wrapped sink's to size.
int DeadlineSink::bandHeight(int width) const
{
    return m_sink->bandHeight(width);
}

bool DeadlineSink::expired()
{
    m_timedOut = m_deadline.hasExpired();
    return m_timedOut;
}
