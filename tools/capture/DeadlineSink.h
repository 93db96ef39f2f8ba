// SPDX-License-Identifier: MIT
#ifndef DEADLINESINK_H
#define DEADLINESINK_H

#include <QxBandSink.h>

#include <QtCore/QDeadlineTimer>

// Passes the bands on until the deadline, then stops the capture: the event
// loop that would time the run out does not turn while a picture is written.
class DeadlineSink : public QxBandSink
{
public:
    DeadlineSink(QxBandSink *sink, const QDeadlineTimer &deadline);

    bool begin(const QSize &size) override;
    bool writeBand(const QImage &band) override;
    bool finish() override;
    int bandHeight(int width) const override;
    bool timedOut() const { return m_timedOut; }

private:
    bool expired();

    QxBandSink *m_sink;
    QDeadlineTimer m_deadline;
    bool m_timedOut = false;
};

#endif // DEADLINESINK_H
