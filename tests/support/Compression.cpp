// SPDX-License-Identifier: MIT
#include "Compression.h"

#include <zlib.h>

namespace Compression {

QByteArray compress(const QByteArray &data, Format format, qint64 copies)
{
    const int windowBits = format == Format::Gzip ? MAX_WBITS + 16 : format == Format::Zlib ? MAX_WBITS
                                                                                            : -MAX_WBITS;
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 copy = 0; copy <= copies; ++copy) {
        const bool last = copy == copies;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        stream.avail_in = last ? 0 : uInt(data.size());
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (last ? result != Z_STREAM_END : stream.avail_in > 0 || stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

} // namespace Compression
