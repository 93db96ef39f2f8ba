// SPDX-License-Identifier: MIT
#ifndef QXCOOKIERULES_H
#define QXCOOKIERULES_H

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtNetwork/QNetworkCookie>

// The pure rules behind the cookie jar and the host's cookie operations:
// how a cookie becomes a line of the cookie file and back, which cookies a
// line can keep, and how the host's arguments are read.
class QxCookieRules
{
public:
    // Bytes read as UTF-8, up to the first zero byte.
    static QString utf8Text(const QByteArray &bytes);

    // The cookie's line in the cookie file: its full Set-Cookie form.
    static QString lineFor(const QNetworkCookie &cookie);
    // The cookies a line of the cookie file holds.
    static QList<QNetworkCookie> cookiesFromLine(const QString &line);
    // True when the cookie has a name and no control character in its name
    // or value: what a line of the cookie file may hand to the jar.
    static bool hasCleanNameAndValue(const QNetworkCookie &cookie);
    // True when the cookie comes back from its line exactly as it is, every
    // attribute included, and has a clean name and value.
    static bool isFaithful(const QNetworkCookie &cookie);

    // A cookie name a host may set: not empty, and nothing that would end the
    // name or the cookie early (control characters, ';', '=', white space).
    static bool isAcceptableName(const QString &name) { return nameFault(name).isEmpty(); }
    // A cookie value a host may set: no control character but tab, no ';',
    // no white space at either end.
    static bool isAcceptableValue(const QString &value) { return valueFault(value).isEmpty(); }
    // Why a name or a value is not acceptable, for the log (never the value
    // itself); empty when it is.
    static QString nameFault(const QString &name);
    static QString valueFault(const QString &value);

    // The name=value pairs of a setCookieString argument, in order: parts
    // without '=' are skipped, names and values trimmed, and a value keeps
    // any further '='.
    static QList<QPair<QString, QString>> splitCookieString(const QString &cookieString);
    // A domain argument in the form the jar keeps host names in: one with
    // characters outside ASCII or an ACE label as QUrl shows it (Unicode or
    // ACE, by its top-level domain), a leading dot kept; an IPv6 address
    // without its brackets; anything else as it is.
    static QString hostForm(const QString &domain);
    // A cookie domain matches a non-empty domain argument that it contains,
    // as it is or in its host form.
    static bool domainMatches(const QString &cookieDomain, const QString &domain);
};

#endif // QXCOOKIERULES_H
