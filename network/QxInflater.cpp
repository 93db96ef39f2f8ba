// SPDX-License-Identifier: MIT
#include "QxInflater.h"

#include <zlib.h>

QxInflater::QxInflater()
    : m_stream(new z_stream_s {})
{
}

QxInflater::~QxInflater()
{
    if (m_started)
        inflateEnd(m_stream.get());
}

bool QxInflater::isCompressedStart(const QByteArray &data)
{
    if (data.size() < 2)
        return false;
    const uchar first = uchar(data.at(0));
    const uchar second = uchar(data.at(1));
    if (first == 0x1f && second == 0x8b)
        return true;
    // zlib: deflate with a window of at most 32 KiB, and a header check.
    return (first & 0x0f) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

bool QxInflater::isCompressedEncoding(const QByteArray &contentEncoding)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    return encoding == "gzip" || encoding == "deflate";
}

void QxInflater::feed(const QByteArray &input)
{
    if (m_ended || m_damaged || input.isEmpty())
        return;
    if (hasInput())
        m_input = m_input.mid(m_offset) + input;
    else
        m_input = input;
    m_offset = 0;
}

QByteArray QxInflater::take(int maxBytes)
{
    if (m_ended || m_damaged || !hasInput() || maxBytes <= 0)
        return QByteArray();
    if (!m_started) {
        // Qt takes a stream that is neither gzip nor zlib for raw deflate.
        const int windowBits = isCompressedStart(m_input.mid(m_offset, 2)) ? MAX_WBITS + 32 : -MAX_WBITS;
        if (inflateInit2(m_stream.get(), windowBits) != Z_OK) {
            m_damaged = true;
            return QByteArray();
        }
        m_started = true;
    }
    // Room for what the input is likely to give, within maxBytes: a small
    // body does not need a piece of the largest size.
    const int room = int(qMin<qint64>(maxBytes, qMax<qint64>(64 * 1024, qint64(m_input.size() - m_offset) * 16)));
    QByteArray out(room, Qt::Uninitialized);
    z_stream_s *stream = m_stream.get();
    stream->next_in = reinterpret_cast<Bytef *>(m_input.data() + m_offset);
    stream->avail_in = uInt(m_input.size() - m_offset);
    stream->next_out = reinterpret_cast<Bytef *>(out.data());
    stream->avail_out = uInt(room);
    const int result = inflate(stream, Z_NO_FLUSH);
    const int offset = m_input.size() - int(stream->avail_in);
    m_consumed += offset - m_offset;
    m_offset = offset;
    out.resize(room - int(stream->avail_out));
    if (result == Z_STREAM_END) {
        // Whatever follows the stream is not part of the body.
        m_ended = true;
        m_input.clear();
        m_offset = 0;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
        m_damaged = true;
        return QByteArray();
    }
    if (!hasInput()) {
        m_input.clear();
        m_offset = 0;
    }
    return out;
}
