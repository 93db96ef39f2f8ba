// SPDX-License-Identifier: MIT
#include "QxCookieRules.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

#include <algorithm>

namespace {

// Control characters as RFC 6265bis counts them: tab is allowed.
bool isControl(ushort c)
{
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

bool holdsControl(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (isControl(uchar(c)))
            return true;
    }
    return false;
}

} // namespace

QString QxCookieRules::utf8Text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

QString QxCookieRules::lineFor(const QNetworkCookie &cookie)
{
    return utf8Text(cookie.toRawForm(QNetworkCookie::Full));
}

QList<QNetworkCookie> QxCookieRules::cookiesFromLine(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(bytes);
    if (!cookies.isEmpty())
        return cookies;

    // Qt writes the domain of a cookie from an IPv6 host in brackets, and its
    // parser refuses the whole line for them.
    static const QByteArray marker = "; domain=[";
    const int start = bytes.indexOf(marker);
    const int end = start < 0 ? -1 : bytes.indexOf(']', start);
    if (end < 0)
        return cookies;
    const QString address = QString::fromLatin1(bytes.mid(start + marker.size(), end - start - marker.size()));
    if (QHostAddress(address).protocol() != QAbstractSocket::IPv6Protocol)
        return cookies;
    bytes.remove(start, end + 1 - start);
    cookies = QNetworkCookie::parseCookies(bytes);
    if (cookies.size() == 1)
        cookies.first().setDomain(address);
    return cookies;
}

bool QxCookieRules::hasCleanNameAndValue(const QNetworkCookie &cookie)
{
    return !cookie.name().isEmpty() && !holdsControl(cookie.name()) && !holdsControl(cookie.value());
}

bool QxCookieRules::isFaithful(const QNetworkCookie &cookie)
{
    if (!hasCleanNameAndValue(cookie))
        return false;
    const QByteArray raw = cookie.toRawForm(QNetworkCookie::Full);
    const QString line = utf8Text(raw);
    // Bytes that are not UTF-8 do not survive the file's UTF-16 lines.
    if (line.toUtf8() != raw)
        return false;
    const QList<QNetworkCookie> back = cookiesFromLine(line);
    return back.size() == 1 && back.first().toRawForm(QNetworkCookie::Full) == raw;
}

QString QxCookieRules::nameFault(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    for (const QChar c : name) {
        if (isControl(c.unicode()))
            return QStringLiteral("the name holds a control character");
        if (c.isSpace())
            return QStringLiteral("the name holds white space");
        if (c == QLatin1Char(';') || c == QLatin1Char('='))
            return QStringLiteral("the name holds '%1'").arg(c);
    }
    return QString();
}

QString QxCookieRules::valueFault(const QString &value)
{
    // The network library trims a value it reads: one with white space at
    // either end would not come back from the file as it is.
    if (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()))
        return QStringLiteral("the value has white space at an end");
    for (const QChar c : value) {
        if (isControl(c.unicode()))
            return QStringLiteral("the value holds a control character");
        if (c == QLatin1Char(';'))
            return QStringLiteral("the value holds ';'");
    }
    return QString();
}

QList<QPair<QString, QString>> QxCookieRules::splitCookieString(const QString &cookieString)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = cookieString.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        const int equals = part.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // "a=1; b=2" is how Cookie headers and document.cookie read.
        pairs.append(qMakePair(part.left(equals).trimmed(), part.mid(equals + 1).trimmed()));
    }
    return pairs;
}

QString QxCookieRules::hostForm(const QString &domain)
{
    // An IPv6 address as URLs write it: the jar keeps it without brackets.
    if (domain.startsWith(QLatin1Char('[')) && domain.endsWith(QLatin1Char(']'))) {
        const QString address = domain.mid(1, domain.size() - 2);
        if (QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol)
            return address;
    }
    const bool ascii = std::all_of(domain.cbegin(), domain.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && !domain.contains(QLatin1String("xn--"), Qt::CaseInsensitive))
        return domain;
    const bool dot = domain.startsWith(QLatin1Char('.'));
    const QString host = QUrl::fromAce(QUrl::toAce(dot ? domain.mid(1) : domain));
    if (host.isEmpty())
        return domain;
    return dot ? QLatin1Char('.') + host : host;
}

bool QxCookieRules::domainMatches(const QString &cookieDomain, const QString &domain)
{
    // Substring match, as stored files and hosts have always relied on.
    if (domain.isEmpty())
        return false;
    if (cookieDomain.contains(domain))
        return true;
    const QString form = hostForm(domain);
    return form != domain && cookieDomain.contains(form);
}
