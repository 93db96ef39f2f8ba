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

    // Runs on the calling thread while the written file goes to disk.
    using Meanwhile = std::function<void()>;

    // Written, or why not in `message` ("wrote OUT (size)" when written).
    // `meanwhile`, when given, runs once the picture is encoded, as the file
    // is flushed to disk and put in place on another thread.
    CaptureStatus::Code write(const QSize &size, const Stream &stream, QString *message,
                              const Meanwhile &meanwhile = Meanwhile()) const;

private:
    CaptureStatus::Code writeJpeg(QxSaveFile *file, const QSize &size, const Stream &stream, QString *message,
                                  const Meanwhile &meanwhile) const;
    CaptureStatus::Code writePng(QxSaveFile *file, const QSize &size, const Stream &stream, QString *message,
                                 const Meanwhile &meanwhile) const;
    static bool commit(QxSaveFile *file, const Meanwhile &meanwhile);

    const CaptureOptions &m_options;
};

#endif // PICTUREWRITER_H
