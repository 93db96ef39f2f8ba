// SPDX-License-Identifier: MIT
#include "QxPngStreamWriter.h"

#include <QtGui/QImage>

#include <png.h>

#include <csetjmp>

// libpng reports errors by longjmp to the setjmp of the call that failed, so
// every function that calls it holds no object with a destructor.

QxPngStreamWriter::QxPngStreamWriter(ByteSink write)
    : m_write(std::move(write))
{
}

QxPngStreamWriter::~QxPngStreamWriter()
{
    destroy();
}

void QxPngStreamWriter::destroy()
{
    if (m_png)
        png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    m_png = nullptr;
    m_info = nullptr;
}

void QxPngStreamWriter::writeData(png_structp png, png_bytep data, size_t length)
{
    auto *self = static_cast<QxPngStreamWriter *>(png_get_io_ptr(png));
    // Once the sink refused, the rest is dropped; writeBand() stops at its next row.
    if (!self->m_sinkFailed && !self->m_write(reinterpret_cast<const char *>(data), qint64(length)))
        self->m_sinkFailed = true;
}

void QxPngStreamWriter::flushData(png_structp)
{
}

void QxPngStreamWriter::onError(png_structp png, png_const_charp message)
{
    auto *self = static_cast<QxPngStreamWriter *>(png_get_error_ptr(png));
    self->m_error = QString::fromLatin1(message);
    png_longjmp(png, 1);
}

void QxPngStreamWriter::onWarning(png_structp, png_const_charp)
{
}

bool QxPngStreamWriter::begin(const QSize &size)
{
    destroy();
    m_size = size;
    m_rowsWritten = 0;
    m_sinkFailed = false;
    m_error.clear();
    if (size.width() <= 0 || size.height() <= 0) {
        m_error = QStringLiteral("empty picture");
        return false;
    }
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
    if (m_png)
        m_info = png_create_info_struct(m_png);
    if (!m_png || !m_info) {
        m_error = QStringLiteral("out of memory");
        destroy();
        return false;
    }
    return writeHeader();
}

bool QxPngStreamWriter::writeHeader()
{
    if (setjmp(png_jmpbuf(m_png))) {
        destroy();
        return false;
    }
    png_set_write_fn(m_png, this, writeData, flushData);
    png_set_IHDR(m_png, m_info, png_uint_32(m_size.width()), png_uint_32(m_size.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(m_png, 1);
    png_set_filter(m_png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(m_png, m_info);
    // RGB32 rows are 0xffRRGGBB words: drop the filler byte, mind the byte order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(m_png);
    png_set_filler(m_png, 0, PNG_FILLER_AFTER);
#else
    png_set_filler(m_png, 0, PNG_FILLER_BEFORE);
#endif
    return !m_sinkFailed;
}

bool QxPngStreamWriter::writeBand(const QImage &band)
{
    if (!m_png)
        return false;
    if (band.format() != QImage::Format_RGB32 || band.width() != m_size.width()
        || band.height() > m_size.height() - m_rowsWritten) {
        m_error = QStringLiteral("band does not fit the picture");
        destroy();
        return false;
    }
    return writeRows(band);
}

bool QxPngStreamWriter::writeRows(const QImage &band)
{
    if (setjmp(png_jmpbuf(m_png))) {
        destroy();
        return false;
    }
    for (int row = 0; row < band.height(); ++row) {
        png_write_row(m_png, band.constScanLine(row));
        if (m_sinkFailed) {
            destroy();
            return false;
        }
    }
    m_rowsWritten += band.height();
    return true;
}

bool QxPngStreamWriter::finish()
{
    if (!m_png)
        return false;
    if (m_rowsWritten != m_size.height()) {
        m_error = QStringLiteral("picture incomplete");
        destroy();
        return false;
    }
    const bool ok = writeEnd() && !m_sinkFailed;
    destroy();
    return ok;
}

bool QxPngStreamWriter::writeEnd()
{
    if (setjmp(png_jmpbuf(m_png)))
        return false;
    png_write_end(m_png, m_info);
    return true;
}
