// SPDX-License-Identifier: MIT
#ifndef QXTILECANVAS_H
#define QXTILECANVAS_H

#include <QtCore/QSize>
#include <QtGui/QImage>

// A paint device with the size of a whole tile of a one-piece render that
// holds memory only for the rows being painted. The raster engine's results
// depend on device coordinates (gradients, fractional edges), so a band
// painted on its own little device differs from the same rows painted in one
// piece; on this one the band's rows have their one-piece coordinates. The
// tile is reserved as address space, and rows no longer painted are given
// back as the painting moves down. The pages of the last band painted stay
// until the canvas goes: on a canvas kept for many pictures, each one's
// first rows find them backed.
class QxTileCanvas
{
public:
    // The raster engine drops everything at or past device coordinate
    // 32767: no tile is larger a side.
    static constexpr int maxSide = 32767;

    QxTileCanvas() = default;
    ~QxTileCanvas();

    // A device on which rows [top, bottom) of a tile of `size` may be painted
    // (nothing outside them); *firstRow is the tile row that the device's row
    // 0 shows. That is 0, except when the tile's address space could not be
    // reserved: the device then holds just those rows, from top. Null when
    // not even that could be allocated.
    QImage rows(const QSize &size, int top, int bottom, int *firstRow);

    QxTileCanvas(const QxTileCanvas &) = delete;
    QxTileCanvas &operator=(const QxTileCanvas &) = delete;

private:
    bool reserve(const QSize &size);
    // Gives back the large pages from the one holding byte `from` to the one
    // holding byte `to`, that one excluded.
    void release(qint64 from, qint64 to);

    uchar *m_mapping = nullptr;
    // The tile's first row, on a large-page boundary of the mapping.
    uchar *m_memory = nullptr;
    qint64 m_reserved = 0;
    QSize m_size;
    bool m_mapped = false;
    // The bytes painted since they were last given back.
    qint64 m_touchedFrom = 0;
    qint64 m_touchedTo = 0;
};

#endif // QXTILECANVAS_H
