// SPDX-License-Identifier: MIT
#include "CapturePngWriter.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>
#include <QtCore/QtEndian>
#include <QtGui/QImage>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Tokens a block gathers before it is coded: enough for its codes to fit it.
const int blockTokens = 1 << 18;
// Compressed bytes per IDAT chunk.
const int chunkBytes = 1 << 20;
// Rows below which a strip is not worth a thread of its own.
const int minStripRows = 128;
// Deflate's longest match, and its window.
const int maxMatch = 258;
const int window = 32768;

const quint32 matchFlag = 0x80000000u;

const int literalSymbols = 286;
const int distanceSymbols = 30;
const int lengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                             35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
const int lengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
const int distanceBase[30] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
const int distanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8,
                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
// The order in which the code lengths of the code-length alphabet are sent.
const int lengthOrder[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

// The length and distance symbols by value, looked up for every match.
struct Symbols {
    uchar length[maxMatch + 1];
    uchar distance[window + 1];

    Symbols()
    {
        for (int value = 3, code = 0; value <= maxMatch; ++value) {
            while (code < 28 && lengthBase[code + 1] <= value)
                ++code;
            length[value] = uchar(code);
        }
        for (int value = 1, code = 0; value <= window; ++value) {
            while (code < 29 && distanceBase[code + 1] <= value)
                ++code;
            distance[value] = uchar(code);
        }
    }
};

const Symbols symbolTable;

int lengthSymbol(int length)
{
    return symbolTable.length[length];
}

int distanceSymbol(int distance)
{
    return symbolTable.distance[distance];
}

// Huffman code lengths for the frequencies, none longer than limit: where a
// tree grows too deep the frequencies are flattened and it is built again.
// Every symbol counted gets a code; at least two symbols must be counted.
QVector<int> codeLengths(QVector<quint32> frequencies, int limit)
{
    const int count = frequencies.size();
    for (;;) {
        // Two-queue Huffman construction over the symbols sorted by frequency.
        QVector<int> symbols;
        for (int i = 0; i < count; ++i) {
            if (frequencies.at(i))
                symbols << i;
        }
        std::stable_sort(symbols.begin(), symbols.end(),
                         [&frequencies](int a, int b) { return frequencies.at(a) < frequencies.at(b); });
        const int leaves = symbols.size();
        QVector<quint64> weight(2 * leaves);
        QVector<int> parent(2 * leaves, -1);
        for (int i = 0; i < leaves; ++i)
            weight[i] = frequencies.at(symbols.at(i));
        int leaf = 0;
        int inner = leaves;
        int made = leaves;
        const auto take = [&]() {
            if (leaf < leaves && (inner >= made || weight.at(leaf) <= weight.at(inner)))
                return leaf++;
            return inner++;
        };
        while (made < 2 * leaves - 1) {
            const int a = take();
            const int b = take();
            weight[made] = weight.at(a) + weight.at(b);
            parent[a] = made;
            parent[b] = made;
            ++made;
        }
        QVector<int> lengths(count, 0);
        int deepest = 0;
        for (int i = 0; i < leaves; ++i) {
            int depth = 0;
            for (int node = i; parent.at(node) >= 0; node = parent.at(node))
                ++depth;
            lengths[symbols.at(i)] = depth;
            deepest = qMax(deepest, depth);
        }
        if (deepest <= limit)
            return lengths;
        for (quint32 &frequency : frequencies) {
            if (frequency)
                frequency = (frequency + 1) / 2;
        }
    }
}

// Canonical codes for the lengths (RFC 1951, 3.2.2), bit-reversed: deflate
// sends a Huffman code from its first bit, into a stream filled from the
// lowest bit of each byte.
QVector<quint32> canonicalCodes(const QVector<int> &lengths)
{
    int counts[16] = {};
    for (int length : lengths)
        ++counts[length];
    counts[0] = 0;
    quint32 next[16] = {};
    quint32 code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + quint32(counts[bits - 1])) << 1;
        next[bits] = code;
    }
    QVector<quint32> codes(lengths.size(), 0);
    for (int i = 0; i < lengths.size(); ++i) {
        const int length = lengths.at(i);
        if (!length)
            continue;
        const quint32 value = next[length]++;
        quint32 reversed = 0;
        for (int bit = 0; bit < length; ++bit)
            reversed |= ((value >> bit) & 1u) << (length - 1 - bit);
        codes[i] = reversed;
    }
    return codes;
}

// How many pixels from the first on match those of other, colour only (the
// alpha byte is not coded), at most count: two pixels a compare.
inline int runLength(const quint32 *pixels, const quint32 *other, int count)
{
    const quint64 mask = Q_UINT64_C(0x00ffffff00ffffff);
    int run = 0;
    for (; run + 2 <= count; run += 2) {
        quint64 a;
        quint64 b;
        std::memcpy(&a, pixels + run, 8);
        std::memcpy(&b, other + run, 8);
        if ((a ^ b) & mask)
            break;
    }
    if (run < count && ((pixels[run] ^ other[run]) & 0x00ffffffu) == 0)
        ++run;
    return run;
}

// The checksum of two runs of bytes one after the other, from theirs (RFC
// 1950's two sums, each modulo 65521).
quint32 adlerCombine(quint32 first, quint32 second, qint64 secondLength)
{
    const quint32 base = 65521;
    const quint32 remainder = quint32(secondLength % base);
    quint32 a = (first & 0xffff) + (second & 0xffff) + base - 1;
    quint32 b = quint32((quint64(remainder) * (first & 0xffff)) % base) + (first >> 16) + (second >> 16) + base - remainder;
    a %= base;
    b %= base;
    return a | b << 16;
}

// The threads that code a band's strips beside the one that paints it.
QThreadPool *stripPool()
{
    static QThreadPool pool;
    return &pool;
}

} // namespace

// Codes a strip of rows into whole deflate blocks ending on a byte.
class CapturePngWriter::StripCoder
{
public:
    explicit StripCoder(int width)
        : m_width(width)
        , m_rowBytes(width * 3 + 1)
        , m_rgb(m_rowBytes + 1, Qt::Uninitialized)
        // A row adds at most 3 tokens a pixel and its filter byte.
        , m_tokens(blockTokens + 3 * width + 1)
    {
        m_token = m_tokens.data();
    }

    // Codes rows [from, to) of band; above is the row before the first, null at the picture's top.
    void code(const QImage &band, int from, int to, const quint32 *above)
    {
        m_outSize = 0;
        m_bitBuffer = 0;
        m_bitCount = 0;
        m_adler = 1;
        m_converted = nullptr;
        for (int y = from; y < to; ++y) {
            const quint32 *pixels = reinterpret_cast<const quint32 *>(band.constScanLine(y));
            row(pixels, y > from ? reinterpret_cast<const quint32 *>(band.constScanLine(y - 1)) : above);
            if (m_token - m_tokens.constData() >= blockTokens)
                endBlock();
        }
        endBlock();
        align();
    }

    const QByteArray &bytes() const { return m_out; }
    int size() const { return m_outSize; }
    quint32 adler() const { return m_adler; }
    qint64 rawBytes(int rows) const { return qint64(rows) * m_rowBytes; }

private:
    void row(const quint32 *pixels, const quint32 *above);
    void literal(uint byte);
    void match(int length, int distance);
    void putBits(quint64 bits, int count);
    void reserve(qint64 bytes);
    void endBlock();
    void align();

    const int m_width;
    const int m_rowBytes;
    QByteArray m_rgb;
    // The row whose bytes m_rgb holds, in this strip.
    const quint32 *m_converted = nullptr;
    quint32 m_adler = 1;
    // The block being gathered, as tokens: a literal byte, or a match; and
    // the symbols it codes, counted as they come.
    QVector<quint32> m_tokens;
    quint32 *m_token = nullptr;
    quint32 m_literalCounts[286] = {};
    quint32 m_distanceCounts[30] = {};
    QByteArray m_out;
    int m_outSize = 0;
    quint64 m_bitBuffer = 0;
    int m_bitCount = 0;
};

void CapturePngWriter::StripCoder::row(const quint32 *pixels, const quint32 *above)
{
    const int width = m_width;
    // The pixel above is a row's bytes back, within deflate's window for
    // pictures up to 10,922 px wide.
    const bool nearAbove = above && m_rowBytes <= window;
    // The checksum and the literals come from the row as the PNG holds it;
    // a row like the one above, if that was the last one converted, is
    // already there.
    uchar *rgb = reinterpret_cast<uchar *>(m_rgb.data());
    const bool repeated = above && std::memcmp(pixels, above, size_t(width) * 4) == 0;
    if (!repeated || m_converted != above) {
        rgb[0] = 0;
        // Each pixel's red, green and blue, and a byte the next one covers
        // (the row has one to spare for the last).
        for (int x = 0; x < width; ++x)
            qToLittleEndian(qbswap(pixels[x]) >> 8, rgb + 1 + 3 * x);
    }
    m_converted = pixels;
    m_adler = quint32(libdeflate_adler32(m_adler, rgb, size_t(m_rowBytes)));
    literal(0);
    if (repeated && nearAbove) {
        for (int left = width * 3; left > 0; left -= maxMatch)
            match(qMin(left, maxMatch), m_rowBytes);
        return;
    }
    if (!nearAbove)
        above = nullptr;
    for (int x = 0; x < width;) {
        const int up = above ? runLength(pixels + x, above + x, width - x) : 0;
        const int same = x > 0 ? runLength(pixels + x, pixels + x - 1, width - x) : 0;
        const int run = qMax(up, same);
        if (run == 0) {
            literal(rgb[1 + 3 * x]);
            literal(rgb[2 + 3 * x]);
            literal(rgb[3 + 3 * x]);
            ++x;
            continue;
        }
        const int distance = up >= same ? m_rowBytes : 3;
        for (int left = run * 3; left > 0; left -= maxMatch)
            match(qMin(left, maxMatch), distance);
        x += run;
    }
}

inline void CapturePngWriter::StripCoder::literal(uint byte)
{
    *m_token++ = byte;
    ++m_literalCounts[byte];
}

inline void CapturePngWriter::StripCoder::match(int length, int distance)
{
    // length 3 to 258, distance up to 32768: 9 and 16 bits.
    *m_token++ = matchFlag | quint32(length) << 16 | quint32(distance - 1);
    ++m_literalCounts[257 + lengthSymbol(length)];
    ++m_distanceCounts[distanceSymbol(distance)];
}

inline void CapturePngWriter::StripCoder::putBits(quint64 bits, int count)
{
    m_bitBuffer |= bits << m_bitCount;
    m_bitCount += count;
    if (m_bitCount >= 32) {
        qToLittleEndian(quint32(m_bitBuffer), m_out.data() + m_outSize);
        m_outSize += 4;
        m_bitBuffer >>= 32;
        m_bitCount -= 32;
    }
}

void CapturePngWriter::StripCoder::reserve(qint64 bytes)
{
    const qint64 room = m_outSize + bytes;
    if (m_out.size() < room)
        m_out.resize(int(room + room / 2));
}

void CapturePngWriter::StripCoder::endBlock()
{
    const int tokenCount = int(m_token - m_tokens.constData());
    QVector<quint32> literalCounts(m_literalCounts, m_literalCounts + literalSymbols);
    QVector<quint32> distanceCounts(m_distanceCounts, m_distanceCounts + distanceSymbols);
    ++literalCounts[256];
    // Every code needs two symbols at least: these cost a bit of header.
    for (QVector<quint32> *counts : { &literalCounts, &distanceCounts }) {
        for (int i = 0; std::count_if(counts->cbegin(), counts->cend(), [](quint32 c) { return c > 0; }) < 2; ++i) {
            if (!counts->at(i))
                (*counts)[i] = 1;
        }
    }
    const QVector<int> literalLengths = codeLengths(literalCounts, 15);
    const QVector<int> distanceLengths = codeLengths(distanceCounts, 15);
    const QVector<quint32> literalCodes = canonicalCodes(literalLengths);
    const QVector<quint32> distanceCodes = canonicalCodes(distanceLengths);

    // The code lengths go out one symbol each (0 to 15, no run codes), in
    // the code-length alphabet's own Huffman code.
    QVector<int> sent = literalLengths + distanceLengths;
    QVector<quint32> lengthCounts(19, 0);
    for (int length : qAsConst(sent))
        ++lengthCounts[length];
    for (int i = 0; std::count_if(lengthCounts.cbegin(), lengthCounts.cend(), [](quint32 c) { return c > 0; }) < 2; ++i) {
        if (!lengthCounts.at(i))
            lengthCounts[i] = 1;
    }
    const QVector<int> lengthLengths = codeLengths(lengthCounts, 7);
    const QVector<quint32> lengthCodes = canonicalCodes(lengthLengths);

    // At most 48 bits a token, and the header.
    reserve(qint64(tokenCount) * 6 + 4096);
    putBits(0, 1); // not the last block: the writer ends the stream
    putBits(2, 2); // dynamic Huffman codes
    putBits(literalSymbols - 257, 5);
    putBits(distanceSymbols - 1, 5);
    putBits(19 - 4, 4);
    for (int i = 0; i < 19; ++i)
        putBits(quint64(lengthLengths.at(lengthOrder[i])), 3);
    for (int length : qAsConst(sent))
        putBits(lengthCodes.at(length), lengthLengths.at(length));

    // Each literal's code, and each match length's code with its extra bits
    // after it, as the bits and their count.
    quint32 literalBits[256];
    int literalCount[256];
    for (int i = 0; i < 256; ++i) {
        literalBits[i] = literalCodes.at(i);
        literalCount[i] = literalLengths.at(i);
    }
    quint32 lengthBits[maxMatch + 1] = {};
    int lengthCount[maxMatch + 1] = {};
    for (int length = 3; length <= maxMatch; ++length) {
        const int code = lengthSymbol(length);
        const int bits = literalLengths.at(257 + code);
        lengthBits[length] = literalCodes.at(257 + code) | quint32(length - lengthBase[code]) << bits;
        lengthCount[length] = bits + lengthExtra[code];
    }
    // The bits in locals, which stores through the output do not alias.
    uchar *out = reinterpret_cast<uchar *>(m_out.data()) + m_outSize;
    quint64 bitBuffer = m_bitBuffer;
    int bitCount = m_bitCount;
    const auto put = [&](quint64 bits, int count) {
        bitBuffer |= bits << bitCount;
        bitCount += count;
        if (bitCount >= 32) {
            qToLittleEndian(quint32(bitBuffer), out);
            out += 4;
            bitBuffer >>= 32;
            bitCount -= 32;
        }
    };
    const quint32 *tokens = m_tokens.constData();
    for (int i = 0; i < tokenCount; ++i) {
        const quint32 token = tokens[i];
        if (!(token & matchFlag)) {
            put(literalBits[token], literalCount[token]);
            continue;
        }
        const int length = int(token >> 16 & 0x1ff);
        put(lengthBits[length], lengthCount[length]);
        const int distance = int(token & 0xffff) + 1;
        const int distanceCode = distanceSymbol(distance);
        const int bits = distanceLengths.at(distanceCode);
        put(distanceCodes.at(distanceCode) | quint64(distance - distanceBase[distanceCode]) << bits,
            bits + distanceExtra[distanceCode]);
    }
    m_outSize = int(out - reinterpret_cast<uchar *>(m_out.data()));
    m_bitBuffer = bitBuffer;
    m_bitCount = bitCount;
    putBits(literalCodes.at(256), literalLengths.at(256));
    m_token = m_tokens.data();
    std::fill(std::begin(m_literalCounts), std::end(m_literalCounts), 0);
    std::fill(std::begin(m_distanceCounts), std::end(m_distanceCounts), 0);
}

void CapturePngWriter::StripCoder::align()
{
    // An empty stored block: its header, the bits up to the next byte, and
    // a length of 0 with its complement.
    reserve(16);
    putBits(0, 3);
    for (; m_bitCount > 0; m_bitCount -= 8) {
        m_out[m_outSize++] = char(m_bitBuffer & 0xff);
        m_bitBuffer >>= 8;
    }
    m_bitCount = 0;
    m_bitBuffer = 0;
    static const char empty[4] = { 0, 0, char(0xff), char(0xff) };
    std::memcpy(m_out.data() + m_outSize, empty, 4);
    m_outSize += 4;
}

CapturePngWriter::CapturePngWriter(ByteSink write, int threads)
    : m_write(std::move(write))
    , m_threads(qMax(1, threads))
{
}

CapturePngWriter::~CapturePngWriter() = default;

bool CapturePngWriter::begin(const QSize &size)
{
    m_size = size;
    m_rows = 0;
    m_failed = false;
    m_error.clear();
    m_adler = 1;
    m_coders.clear();
    if (size.isEmpty()) {
        m_error = QStringLiteral("empty picture");
        return false;
    }
    m_lastRow.resize(size.width());
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (!m_write(signature, 8)) {
        m_error = QStringLiteral("cannot write");
        return false;
    }
    uchar header[13];
    qToBigEndian<quint32>(quint32(size.width()), header);
    qToBigEndian<quint32>(quint32(size.height()), header + 4);
    header[8] = 8; // bits a channel
    header[9] = 2; // RGB
    header[10] = 0; // deflate
    header[11] = 0; // filter method 0; every row's filter is None
    header[12] = 0; // not interlaced
    if (!writeChunk("IHDR", reinterpret_cast<const char *>(header), sizeof header))
        return false;
    // zlib: deflate with a 32 KiB window, no dictionary.
    m_out = QByteArray("\x78\x01", 2);
    return true;
}

bool CapturePngWriter::writeBand(const QImage &band)
{
    if (m_failed || band.format() != QImage::Format_RGB32 || band.width() != m_size.width()
        || band.height() > m_size.height() - m_rows) {
        m_error = QStringLiteral("band does not fit the picture");
        m_failed = true;
        return false;
    }
    const int rows = band.height();
    if (rows == 0)
        return true;
    const int strips = qBound(1, rows / minStripRows, m_threads);
    while (int(m_coders.size()) < strips)
        m_coders.push_back(std::make_unique<StripCoder>(m_size.width()));
    const auto stripStart = [rows, strips](int strip) { return int(qint64(rows) * strip / strips); };
    const quint32 *top = m_rows > 0 ? m_lastRow.constData() : nullptr;
    QSemaphore coded;
    for (int strip = 1; strip < strips; ++strip) {
        const int from = stripStart(strip);
        const int to = stripStart(strip + 1);
        StripCoder *coder = m_coders[size_t(strip)].get();
        stripPool()->start(QRunnable::create([coder, &band, from, to, &coded] {
            coder->code(band, from, to, reinterpret_cast<const quint32 *>(band.constScanLine(from - 1)));
            coded.release();
        }));
    }
    m_coders.front()->code(band, 0, stripStart(1), top);
    coded.acquire(strips - 1);
    for (int strip = 0; strip < strips; ++strip) {
        const StripCoder &coder = *m_coders[size_t(strip)];
        m_adler = adlerCombine(m_adler, coder.adler(), coder.rawBytes(stripStart(strip + 1) - stripStart(strip)));
        if (!append(coder.bytes(), coder.size()))
            return false;
    }
    std::memcpy(m_lastRow.data(), band.constScanLine(rows - 1), size_t(m_size.width()) * 4);
    m_rows += rows;
    return true;
}

bool CapturePngWriter::append(const QByteArray &bytes, int size)
{
    m_out.append(bytes.constData(), size);
    if (m_out.size() < chunkBytes)
        return true;
    const bool written = writeChunk("IDAT", m_out.constData(), m_out.size());
    m_out.clear();
    return written;
}

bool CapturePngWriter::finish()
{
    if (m_failed || m_rows != m_size.height()) {
        m_error = QStringLiteral("picture incomplete");
        return false;
    }
    // The last block, empty, in the fixed codes: its header and the end code.
    m_out.append("\x03\x00", 2);
    uchar adler[4];
    qToBigEndian<quint32>(m_adler, adler);
    m_out.append(reinterpret_cast<const char *>(adler), 4);
    const bool written = writeChunk("IDAT", m_out.constData(), m_out.size()) && writeChunk("IEND", nullptr, 0);
    m_out.clear();
    return written;
}

bool CapturePngWriter::writeChunk(const char type[4], const char *data, qint64 size)
{
    uchar head[8];
    qToBigEndian<quint32>(quint32(size), head);
    std::memcpy(head + 4, type, 4);
    quint32 crc = quint32(libdeflate_crc32(0, type, 4));
    if (size > 0)
        crc = quint32(libdeflate_crc32(crc, data, size_t(size)));
    uchar tail[4];
    qToBigEndian<quint32>(crc, tail);
    if (!m_write(reinterpret_cast<const char *>(head), 8) || (size > 0 && !m_write(data, size))
        || !m_write(reinterpret_cast<const char *>(tail), 4)) {
        m_error = QStringLiteral("cannot write");
        m_failed = true;
        return false;
    }
    return true;
}
