// SPDX-License-Identifier: MIT
#ifndef IMAGESINK_H
#define IMAGESINK_H

#include <QxBandSink.h>

#include <QtGui/QImage>

// Gathers a streamed picture into one QImage, for writers that need the
// whole picture at once. Refuses a picture past the in-memory cap.
class ImageSink : public QxBandSink
{
public:
    // Bands of at most `bandHeight` rows; 0 for the usual ones.
    explicit ImageSink(int bandHeight = 0)
        : m_bandHeight(bandHeight)
    {
    }

    bool begin(const QSize &size) override;
    bool writeBand(const QImage &band) override;
    bool finish() override;
    int bandHeight(int width) const override;

    QImage image() const { return m_image; }
    int bands() const { return m_bands; }

private:
    int m_bandHeight;
    QImage m_image;
    int m_rows = 0;
    int m_bands = 0;
};

#endif // IMAGESINK_H
