// SPDX-License-Identifier: MIT
#ifndef CAPTUREPNGWRITER_H
#define CAPTUREPNGWRITER_H

#include <QxBandSink.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <functional>
#include <memory>
#include <vector>

// A PNG encoder made for pictures of pages, fed band by band: a page is
// mostly runs of one colour and rows like the one above, so instead of
// searching for repeats as a general deflate does, each pixel is matched
// against the pixel above it and the one to its left, and what matches
// neither goes out as literal bytes; each block gets Huffman codes of its own.
// Several times faster than zlib at its fastest level. The output is a
// standard 8-bit RGB PNG (unfiltered rows, one zlib stream over IDAT chunks),
// written as it is encoded: memory holds one band and the encoder's buffers.
//
// A band is cut into strips coded at once on up to `threads` threads, as
// parallel gzip does: each strip ends on a byte, after an empty stored
// block, so that the strips' bytes follow one another in the stream; a
// strip's first row may still repeat the last of the one before, which the
// decoder has by then.
class CapturePngWriter : public QxBandSink
{
public:
    // Receives the next bytes of the file; false stops the encoder.
    using ByteSink = std::function<bool(const char *data, qint64 size)>;

    explicit CapturePngWriter(ByteSink write, int threads = 1);
    ~CapturePngWriter() override;

    bool begin(const QSize &size) override;
    bool writeBand(const QImage &band) override;
    bool finish() override;

    QString errorString() const { return m_error; }

    CapturePngWriter(const CapturePngWriter &) = delete;
    CapturePngWriter &operator=(const CapturePngWriter &) = delete;

private:
    class StripCoder;

    bool append(const QByteArray &bytes, int size);
    bool writeChunk(const char type[4], const char *data, qint64 size);

    ByteSink m_write;
    const int m_threads;
    QSize m_size;
    int m_rows = 0;
    QVector<quint32> m_lastRow;
    quint32 m_adler = 1;
    std::vector<std::unique_ptr<StripCoder>> m_coders;
    // The zlib stream's next bytes, written as an IDAT chunk once it is full.
    QByteArray m_out;
    bool m_failed = false;
    QString m_error;
};

#endif // CAPTUREPNGWRITER_H
