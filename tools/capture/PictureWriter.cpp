// SPDX-License-Identifier: MIT
#include "PictureWriter.h"

#include "CapturePngWriter.h"
#include "CaptureReport.h"
#include "ImageSink.h"

#include <QxPageCapture.h>
#include <QxPngStreamWriter.h>
#include <QxSaveFile.h>

#include <QtCore/QBuffer>
#include <QtGui/QImageWriter>

#include <future>

using CaptureReport::sizeText;

namespace {

// JPEG stores each side in 16 bits.
const int jpegMaxSide = 65535;

} // namespace

PictureWriter::PictureWriter(const CaptureOptions &options)
    : m_options(options)
{
}

CaptureStatus::Code PictureWriter::write(const QSize &size, const Stream &stream, QString *message,
                                         const Meanwhile &meanwhile) const
{
    if (qint64(size.width()) * 4 > QxPageCapture::maxImageBytes) {
        *message = QStringLiteral("nothing to capture: the picture, %1, is wider than the %2 px one band holds")
                           .arg(sizeText(size))
                           .arg(QxPageCapture::maxImageBytes / 4);
        return CaptureStatus::NothingCaptured;
    }
    QxSaveFile file(m_options.output);
    if (!file.open()) {
        *message = QStringLiteral("cannot write %1: %2").arg(m_options.output, file.errorString());
        return CaptureStatus::NotWritable;
    }
    const CaptureStatus::Code code = m_options.format == CaptureOptions::Format::Jpeg
                                             ? writeJpeg(&file, size, stream, message, meanwhile)
                                             : writePng(&file, size, stream, message, meanwhile);
    if (code == CaptureStatus::Written)
        *message = QStringLiteral("wrote %1 (%2)").arg(m_options.output, sizeText(size));
    return code;
}

CaptureStatus::Code PictureWriter::writeJpeg(QxSaveFile *file, const QSize &size, const Stream &stream, QString *message,
                                             const Meanwhile &meanwhile) const
{
    const QString &path = m_options.output;
    // Qt's JPEG writer takes the picture whole.
    if (size.width() > jpegMaxSide || size.height() > jpegMaxSide
        || !QxPageCapture::fitsOnePiece(size.width(), size.height())) {
        file->cancel();
        *message = QStringLiteral("nothing to capture: the picture, %1, is past what a JPEG holds here "
                                  "(%2 px a side, %3 MiB in memory): write a PNG")
                           .arg(sizeText(size))
                           .arg(jpegMaxSide)
                           .arg(QxPageCapture::maxImageBytes >> 20);
        return CaptureStatus::NothingCaptured;
    }
    ImageSink sink;
    if (!stream(&sink)) {
        file->cancel();
        *message = QStringLiteral("nothing to capture: the picture, %1, could not be rendered").arg(sizeText(size));
        return CaptureStatus::NothingCaptured;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(m_options.quality);
    if (!writer.write(sink.image()) || !file->write(bytes) || !commit(file, meanwhile)) {
        *message = QStringLiteral("cannot write %1: %2").arg(path, file->errorString().isEmpty() ? writer.errorString() : file->errorString());
        return CaptureStatus::NotWritable;
    }
    return CaptureStatus::Written;
}

CaptureStatus::Code PictureWriter::writePng(QxSaveFile *file, const QSize &size, const Stream &stream, QString *message,
                                            const Meanwhile &meanwhile) const
{
    const QString &path = m_options.output;
    bool written = true;
    const auto toFile = [file, &written](const char *data, qint64 length) {
        written = file->write(data, length);
        return written;
    };
    CapturePngWriter fast(toFile, m_options.encoderThreads);
    QxPngStreamWriter small(toFile);
    QxBandSink *writer = m_options.smallPng ? static_cast<QxBandSink *>(&small) : &fast;
    if (!stream(writer)) {
        file->cancel();
        if (!written) {
            *message = QStringLiteral("cannot write %1: %2").arg(path, file->errorString());
            return CaptureStatus::NotWritable;
        }
        *message = QStringLiteral("nothing to capture: the picture, %1, could not be encoded: %2")
                           .arg(sizeText(size), m_options.smallPng ? small.errorString() : fast.errorString());
        return CaptureStatus::NothingCaptured;
    }
    if (!commit(file, meanwhile)) {
        *message = QStringLiteral("cannot write %1: %2").arg(path, file->errorString());
        return CaptureStatus::NotWritable;
    }
    return CaptureStatus::Written;
}

bool PictureWriter::commit(QxSaveFile *file, const Meanwhile &meanwhile)
{
    if (!meanwhile)
        return file->commit();
    // Flushing the file to disk and renaming it takes about a millisecond of
    // waiting on the disk, time the caller has a use for.
    std::future<bool> committed = std::async(std::launch::async, [file] { return file->commit(); });
    meanwhile();
    return committed.get();
}
