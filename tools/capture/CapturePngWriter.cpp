// SPDX-License-Identifier: MIT
#include "CapturePngWriter.h"

#include <capture/QxPageCapture.h>

#include <QtCore/QtEndian>
#include <QtGui/QImage>

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// On page pictures libdeflate's level 2 is faster than its level 1 (which
// enters every byte of a long run in its hash table) and than zlib's level 1,
// with smaller files.
const int deflateLevel = 2;
// Bytes of compressed data per IDAT chunk.
const qint64 idatBytes = 1 << 20;

// No PNG filter: pages are mostly runs of one colour and rows like the one
// above, which deflate finds as they are; filtered rows deflate larger here.
const char noFilter = 0;

struct CompressorDeleter {
    void operator()(libdeflate_compressor *compressor) const { libdeflate_free_compressor(compressor); }
};

} // namespace

CapturePngWriter::CapturePngWriter(ByteSink write)
    : m_write(std::move(write))
{
}

bool CapturePngWriter::fits(const QSize &size)
{
    return !size.isEmpty() && size.width() <= QxPageCapture::maxImageBytes / 4 / size.height();
}

bool CapturePngWriter::begin(const QSize &size)
{
    m_size = size;
    m_rows = 0;
    m_error.clear();
    m_filtered = QByteArray();
    if (!fits(size)) {
        m_error = QStringLiteral("picture too large to hold");
        return false;
    }
    // Left uninitialised: every byte is written once, row by row.
    m_filtered = QByteArray(int((qint64(size.width()) * 3 + 1) * size.height()), Qt::Uninitialized);
    if (m_filtered.isNull()) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (!m_write(signature, 8)) {
        m_error = QStringLiteral("cannot write");
        return false;
    }
    uchar header[13];
    qToBigEndian<quint32>(quint32(size.width()), header);
    qToBigEndian<quint32>(quint32(size.height()), header + 4);
    header[8] = 8;  // bits a channel
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, one filter type a row
    header[12] = 0; // not interlaced
    return writeChunk("IHDR", reinterpret_cast<const char *>(header), sizeof header);
}

bool CapturePngWriter::writeBand(const QImage &band)
{
    if (band.format() != QImage::Format_RGB32 || band.width() != m_size.width()
        || band.height() > m_size.height() - m_rows || m_filtered.isNull()) {
        m_error = QStringLiteral("band does not fit the picture");
        return false;
    }
    const qint64 stride = qint64(m_size.width()) * 3 + 1;
    uchar *out = reinterpret_cast<uchar *>(m_filtered.data()) + stride * m_rows;
    for (int row = 0; row < band.height(); ++row, out += stride) {
        const QRgb *in = reinterpret_cast<const QRgb *>(band.constScanLine(row));
        out[0] = noFilter;
        uchar *pixel = out + 1;
        for (int x = 0; x < m_size.width(); ++x, pixel += 3) {
            const QRgb rgb = in[x];
            pixel[0] = uchar(qRed(rgb));
            pixel[1] = uchar(qGreen(rgb));
            pixel[2] = uchar(qBlue(rgb));
        }
    }
    m_rows += band.height();
    return true;
}

bool CapturePngWriter::finish()
{
    if (m_filtered.isNull() || m_rows != m_size.height()) {
        m_error = QStringLiteral("picture incomplete");
        return false;
    }
    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(deflateLevel));
    if (!compressor) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size_t(m_filtered.size()));
    // malloc: only the pages the compressed bytes fill are ever touched.
    const std::unique_ptr<char, decltype(&std::free)> compressed(static_cast<char *>(std::malloc(bound)), &std::free);
    if (!compressed) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    const qint64 length = qint64(libdeflate_zlib_compress(compressor.get(), m_filtered.constData(), size_t(m_filtered.size()),
                                                         compressed.get(), bound));
    m_filtered = QByteArray();
    if (length == 0) {
        m_error = QStringLiteral("deflate failed");
        return false;
    }
    for (qint64 offset = 0; offset < length; offset += idatBytes) {
        if (!writeChunk("IDAT", compressed.get() + offset, qMin(idatBytes, length - offset)))
            return false;
    }
    return writeChunk("IEND", nullptr, 0);
}

bool CapturePngWriter::writeChunk(const char type[4], const char *data, qint64 size)
{
    uchar head[8];
    qToBigEndian<quint32>(quint32(size), head);
    std::memcpy(head + 4, type, 4);
    quint32 crc = quint32(libdeflate_crc32(0, type, 4));
    if (size > 0)
        crc = quint32(libdeflate_crc32(crc, data, size_t(size)));
    uchar tail[4];
    qToBigEndian<quint32>(crc, tail);
    if (!m_write(reinterpret_cast<const char *>(head), 8) || (size > 0 && !m_write(data, size))
        || !m_write(reinterpret_cast<const char *>(tail), 4)) {
        m_error = QStringLiteral("cannot write");
        return false;
    }
    return true;
}
