// SPDX-License-Identifier: MIT
#ifndef PICTUREWRITER_H
#define PICTUREWRITER_H

#include "CaptureOptions.h"
#include "CaptureStatus.h"

#include <QtCore/QSize>
#include <QtCore/QString>

#include <functional>

class QxBandSink;
class QxSaveFile;

// Writes the picture to the output file in the options' format: a PNG as it
// is streamed, a JPEG once it is whole. The file is replaced only when all
// of it is written.
class PictureWriter
{
public:
    // Hands the picture to a sink band by band; false when it stopped.
    using Stream = std::function<bool(QxBandSink *sink)>;

    explicit PictureWriter(const CaptureOptions &options);

    // Written, or why not in `message` ("wrote OUT (size)" when written).
    CaptureStatus::Code write(const QSize &size, const Stream &stream, QString *message) const;

private:
    CaptureStatus::Code writeJpeg(QxSaveFile *file, const QSize &size, const Stream &stream, QString *message) const;
    CaptureStatus::Code writePng(QxSaveFile *file, const QSize &size, const Stream &stream, QString *message) const;

    const CaptureOptions &m_options;
};

#endif // PICTUREWRITER_H
