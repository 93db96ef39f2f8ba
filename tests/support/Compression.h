// SPDX-License-Identifier: MIT
#ifndef COMPRESSION_H
#define COMPRESSION_H

#include <QtCore/QByteArray>

// Bodies as servers send them with Content-Encoding gzip or deflate.
namespace Compression {

enum class Format {

    Gzip,

    Zlib,

    RawDeflate,

};
// `copies` copies of data one after the other, compressed: a gigabyte of a
// repeated megabyte takes about a megabyte.
QByteArray compress(const QByteArray &data, Format format, qint64 copies = 1);

} // namespace Compression

#endif // COMPRESSION_H
