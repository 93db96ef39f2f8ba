// SPDX-License-Identifier: MIT
#ifndef QXINFLATER_H
#define QXINFLATER_H

#include <QtCore/QByteArray>

#include <memory>

struct z_stream_s;

// Inflates a body sent with Content-Encoding gzip or deflate (a gzip, zlib or
// raw deflate stream, as Qt's HTTP code accepts them) a piece at a time, so
// that the caller decides how much of it ever exists at once.
class QxInflater
{
public:
    QxInflater();
    ~QxInflater();

    // Whether data begins a gzip or a zlib stream.
    static bool isCompressedStart(const QByteArray &data);
    // A body in whichever encoding of the two the header names, or none.
    static bool isCompressedEncoding(const QByteArray &contentEncoding);

    // More of the stream.
    void feed(const QByteArray &input);
    bool hasInput() const { return m_offset < m_input.size(); }
    // Up to maxBytes of the body; empty when the input fed so far gives no
    // more, or when the stream is damaged.
    QByteArray take(int maxBytes);
    bool isDamaged() const { return m_damaged; }
    // The compressed bytes inflated so far.
    qint64 consumed() const { return m_consumed; }

    QxInflater(const QxInflater &) = delete;
    QxInflater &operator=(const QxInflater &) = delete;

private:
    std::unique_ptr<z_stream_s> m_stream;
    bool m_started = false;
    bool m_ended = false;
    bool m_damaged = false;
    QByteArray m_input;
    int m_offset = 0;
    qint64 m_consumed = 0;
};

#endif // QXINFLATER_H
