// SPDX-License-Identifier: MIT
#include "QxTileCanvas.h"

#include <sys/mman.h>

namespace {

// Memory is given back in whole large pages, as the kernel backs it when it can.
const qint64 granule = qint64(2) * 1024 * 1024;

} // namespace

QxTileCanvas::~QxTileCanvas()
{
    if (m_mapping)
        munmap(m_mapping, size_t(m_reserved + granule));
}

bool QxTileCanvas::reserve(const QSize &size)
{
    // As much as any tile of this width takes: the tiles of other pictures
    // of that width then lie on the same pages.
    const qint64 bytes = qint64(size.width()) * 4 * qMax(size.height(), maxSide);
    if (qint64(size.width()) * 4 * size.height() <= m_reserved)
        return true;
    if (m_mapping)
        munmap(m_mapping, size_t(m_reserved + granule));
    m_mapping = m_memory = nullptr;
    m_reserved = 0;
    m_touchedFrom = m_touchedTo = 0;
    // Address space only: pages are backed when painted and given back after.
    void *mapping = mmap(nullptr, size_t(bytes + granule), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    m_mapping = static_cast<uchar *>(mapping);
    m_memory = m_mapping + (granule - quintptr(m_mapping) % granule) % granule;
    m_reserved = bytes;
#ifdef MADV_HUGEPAGE
    // Every band backs its rows afresh; in large pages that costs a tenth as much.
    madvise(m_memory, size_t(bytes), MADV_HUGEPAGE);
#endif
    return true;
}

void QxTileCanvas::release(qint64 from, qint64 to)
{
    from = from / granule * granule;
    to = qMin(m_reserved, to / granule * granule);
    if (to > from)
        madvise(m_memory + from, size_t(to - from), MADV_DONTNEED);
}

QImage QxTileCanvas::rows(const QSize &size, int top, int bottom, int *firstRow)
{
    const qint64 bytesPerLine = qint64(size.width()) * 4;
    if (size != m_size) {
        // Another tile: of the pages backed for the last one, those that its
        // first band's rows lie on stay, and save their zeroing; the rest go.
        const qint64 neededFrom = top * bytesPerLine;
        const qint64 neededTo = (bottom * bytesPerLine + granule - 1) / granule * granule;
        if (m_touchedTo > m_touchedFrom) {
            release(m_touchedFrom, neededFrom);
            release(neededTo, m_touchedTo + granule - 1);
            m_touchedFrom = qMax(m_touchedFrom, neededFrom / granule * granule);
            m_touchedTo = qMin(m_touchedTo, neededTo);
            if (m_touchedTo <= m_touchedFrom)
                m_touchedFrom = m_touchedTo = 0;
        }
        m_size = size;
        m_mapped = reserve(size);
    } else if (m_mapped && m_touchedTo > m_touchedFrom) {
        // Bands move down a tile: the rows above this one are done with.
        release(m_touchedFrom, top * bytesPerLine);
        m_touchedFrom = qMax(m_touchedFrom, top * bytesPerLine);
    }
    if (!m_mapped) {
        *firstRow = top;
        return QImage(size.width(), bottom - top, QImage::Format_RGB32);
    }
    m_touchedFrom = m_touchedTo > m_touchedFrom ? qMin(m_touchedFrom, top * bytesPerLine) : top * bytesPerLine;
    m_touchedTo = qMax(m_touchedTo, bottom * bytesPerLine);
    *firstRow = 0;
    return QImage(m_memory, size.width(), size.height(), int(bytesPerLine), QImage::Format_RGB32);
}
