// SPDX-License-Identifier: MIT
#include "ImageSink.h"

#include <QxPageCapture.h>

#include <cstring>

bool ImageSink::begin(const QSize &size)
{
    m_rows = 0;
    m_bands = 0;
    m_image = QImage();
    if (!QxPageCapture::fitsOnePiece(size.width(), size.height()))
        return false;
    m_image = QImage(size, QImage::Format_RGB32);
    return !m_image.isNull();
}

bool ImageSink::writeBand(const QImage &band)
{
    if (band.format() != QImage::Format_RGB32 || band.width() != m_image.width()
        || band.height() > m_image.height() - m_rows)
        return false;
    for (int row = 0; row < band.height(); ++row)
        std::memcpy(m_image.scanLine(m_rows + row), band.constScanLine(row), size_t(band.width()) * 4);
    m_rows += band.height();
    ++m_bands;
    return true;
}

bool ImageSink::finish()
{
    return !m_image.isNull() && m_rows == m_image.height();
}

int ImageSink::bandHeight(int width) const
{
    return m_bandHeight > 0 ? m_bandHeight : QxBandSink::bandHeight(width);
}
