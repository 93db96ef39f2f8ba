// SPDX-License-Identifier: MIT
#ifndef CAPTUREPNGWRITER_H
#define CAPTUREPNGWRITER_H

#include <capture/QxBandSink.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

// A PNG encoder for pictures that fit in memory: the bands' rows are
// filtered as they come and deflated in one piece by libdeflate when the
// last one is in, several times faster than zlib at its fastest level and
// no larger. A standard 8-bit RGB PNG (one zlib stream over IDAT chunks),
// as QxPngStreamWriter writes, which serves pictures of any height.
class CapturePngWriter : public QxBandSink
{
public:
    // Receives the next bytes of the file; false stops the encoder.
    using ByteSink = std::function<bool(const char *data, qint64 size)>;

    explicit CapturePngWriter(ByteSink write);

    // Whether a picture of this size is held whole here (see QxPageCapture::maxImageBytes).
    static bool fits(const QSize &size);

    bool begin(const QSize &size) override;
    bool writeBand(const QImage &band) override;
    bool finish() override;

    QString errorString() const { return m_error; }

private:
    bool writeChunk(const char type[4], const char *data, qint64 size);

    ByteSink m_write;
    QSize m_size;
    QByteArray m_filtered;
    int m_rows = 0;
    QString m_error;
};

#endif // CAPTUREPNGWRITER_H
