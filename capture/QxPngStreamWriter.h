// SPDX-License-Identifier: MIT
#ifndef QXPNGSTREAMWRITER_H
#define QXPNGSTREAMWRITER_H

#include "QxBandSink.h"

#include <QtCore/QString>

#include <functional>

// A PNG encoder fed band by band (libpng, as Qt's own PNG writer uses): the
// compressed bytes go to `write` as they come, so a picture of any height
// needs one band of memory plus the encoder's buffers. The output is the
// kind of file Qt's writer makes of an RGB32 picture: 8-bit RGB, no alpha.
class QxPngStreamWriter : public QxBandSink
{
public:
    // Receives the next bytes of the file; false stops the encoder.
    using ByteSink = std::function<bool(const char *data, qint64 size)>;

    // zlib level 1 and the Sub filter: about twice as fast to write as Qt's
    // writer at its default quality, for files a few per cent larger.
    explicit QxPngStreamWriter(ByteSink write);
    ~QxPngStreamWriter() override;

    bool begin(const QSize &size) override;
    bool writeBand(const QImage &band) override;
    bool finish() override;

    // What stopped the encoder, empty when nothing did.
    QString errorString() const { return m_error; }

    QxPngStreamWriter(const QxPngStreamWriter &) = delete;
    QxPngStreamWriter &operator=(const QxPngStreamWriter &) = delete;

private:
    static void writeData(struct png_struct_def *png, unsigned char *data, size_t length);
    static void flushData(struct png_struct_def *png);
    static void onError(struct png_struct_def *png, const char *message);
    static void onWarning(struct png_struct_def *png, const char *message);
    bool writeHeader();
    bool writeRows(const QImage &band);
    bool writeEnd();
    void destroy();

    ByteSink m_write;
    struct png_struct_def *m_png = nullptr;
    struct png_info_def *m_info = nullptr;
    QSize m_size;
    int m_rowsWritten = 0;
    bool m_sinkFailed = false;
    QString m_error;
};

#endif // QXPNGSTREAMWRITER_H
