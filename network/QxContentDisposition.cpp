// SPDX-License-Identifier: MIT
#include "QxContentDisposition.h"

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

QString textOf(const QByteArray &bytes)
{
    const QString utf8 = QString::fromUtf8(bytes);
    return utf8.toUtf8() == bytes ? utf8 : QString::fromLatin1(bytes);
}

// charset'language'value-chars; empty for another charset or a value
// without both quotes.
QString extendedValue(const QByteArray &value)
{
    const int first = value.indexOf('\'');
    const int second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    if (second < 0)
        return QString();
    const QByteArray charset = value.left(first).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
    if (charset == "utf-8")
        return QString::fromUtf8(bytes);
    if (charset == "iso-8859-1")
        return QString::fromLatin1(bytes);
    return QString();
}

} // namespace

QxContentDisposition::QxContentDisposition(const QByteArray &header)
{
    const int size = header.size();
    int at = 0;
    while (at < size && header.at(at) != ';')
        ++at;
    m_type = header.left(at).trimmed().toLower();

    QString plain;
    QString extended;
    bool plainSeen = false;
    bool extendedSeen = false;
    while (at < size) {
        // ";" OWS name "=" value
        while (at < size && (header.at(at) == ';' || isSpace(header.at(at))))
            ++at;
        const int nameStart = at;
        while (at < size && header.at(at) != '=' && header.at(at) != ';')
            ++at;
        const QByteArray name = header.mid(nameStart, at - nameStart).trimmed().toLower();
        if (at >= size || header.at(at) != '=')
            continue;
        ++at;
        while (at < size && isSpace(header.at(at)))
            ++at;
        QByteArray value;
        if (at < size && header.at(at) == '"') {
            for (++at; at < size && header.at(at) != '"'; ++at) {
                if (header.at(at) == '\\' && at + 1 < size)
                    ++at;
                value += header.at(at);
            }
            // Past the closing quote, up to the next parameter.
            while (at < size && header.at(at) != ';')
                ++at;
        } else {
            const int valueStart = at;
            while (at < size && header.at(at) != ';')
                ++at;
            value = header.mid(valueStart, at - valueStart).trimmed();
        }
        // A parameter given twice counts the first time.
        if (name == "filename" && !plainSeen) {
            plainSeen = true;
            plain = textOf(value);
        } else if (name == "filename*" && !extendedSeen) {
            extendedSeen = true;
            extended = extendedValue(value);
        }
    }
    m_fileName = extended.isEmpty() ? plain : extended;
}
