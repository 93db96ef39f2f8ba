// SPDX-License-Identifier: MIT
#ifndef CAPTUREPNGWRITER_H
#define CAPTUREPNGWRITER_H

#include <QxBandSink.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <functional>

// A PNG encoder made for pictures of pages, fed band by band: a page is
// mostly runs of one colour and rows like the one above, so instead of
// searching for repeats as a general deflate does, each pixel is matched
// against the pixel above it and the one to its left, and what matches
// neither goes out as literal bytes; each block gets Huffman codes of its own.
// Several times faster than zlib at its fastest level. The output is a
// standard 8-bit RGB PNG (unfiltered rows, one zlib stream over IDAT chunks),
// written as it is encoded: memory holds one band and the encoder's buffers.
class CapturePngWriter : public QxBandSink
{
public:
    // Receives the next bytes of the file; false stops the encoder.
    using ByteSink = std::function<bool(const char *data, qint64 size)>;

    explicit CapturePngWriter(ByteSink write);

    bool begin(const QSize &size) override;
    bool writeBand(const QImage &band) override;
    bool finish() override;

    QString errorString() const { return m_error; }

private:
    void row(const quint32 *pixels, const quint32 *above);
    void literal(uint byte);
    void match(int length, int distance);
    void putBits(quint64 bits, int count);
    void endBlock(bool last);
    bool flush(bool all);
    bool writeChunk(const char type[4], const char *data, qint64 size);

    ByteSink m_write;
    QSize m_size;
    int m_rows = 0;
    int m_rowBytes = 0;
    QVector<quint32> m_lastRow;
    QByteArray m_rgb;
    quint32 m_adler = 1;
    // The block being gathered, as tokens: a literal byte, or a match; and
    // the symbols it codes, counted as they come.
    QVector<quint32> m_tokens;
    quint32 *m_token = nullptr;
    quint32 m_literalCounts[286] = {};
    quint32 m_distanceCounts[30] = {};
    QByteArray m_out;
    int m_outSize = 0;
    quint64 m_bitBuffer = 0;
    int m_bitCount = 0;
    bool m_failed = false;
    QString m_error;
};

#endif // CAPTUREPNGWRITER_H
