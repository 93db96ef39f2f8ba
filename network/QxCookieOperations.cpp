// SPDX-License-Identifier: MIT
#include "QxCookieOperations.h"

#include "QCustomCookieJar.h"
#include "QxCookieRules.h"
#include <QxLogging.h>
#include <QxSaveFile.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtNetwork/QNetworkCookie>

namespace {

QString effectiveDomain(const QUrl &pageUrl, const QString &domain)
{
    return domain.isEmpty() ? pageUrl.host(QUrl::FullyDecoded) : domain;
}

// An empty domain argument on a page without a host (about:blank, a local
// file) names no cookie at all.
bool hasDomain(const QString &effective, const QString &call, const char *outcome)
{
    if (effective.isEmpty())
        qCWarning(lcCookies, "%s: no domain given and the page shown has no host; %s", qUtf8Printable(call), outcome);
    return !effective.isEmpty();
}

// How a line names a call about one cookie: setCookie("theme").
QString callFor(const char *slot, const QString &name)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(slot), QxLogging::quoted(name));
}

// Why the pair cannot be stored, naming the cookie but never its value.
QString pairFault(const QString &key, const QString &value)
{
    const QString fault = QxCookieRules::nameFault(key);
    return fault.isEmpty() ? QxCookieRules::valueFault(value) : fault;
}

} // namespace

namespace QxCookieOperations {

void checkCookiePath(const QString &path)
{
    const auto refuse = [&path](const QString &reason) {
        qCWarning(lcCookies, "setCookiePath(%s): %s; the cookies are kept in memory only",
                  qUtf8Printable(QxLogging::quoted(path)), qUtf8Printable(reason));
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("no path"));
    if (path.contains(QChar(0)))
        return refuse(QStringLiteral("the path holds a NUL character"));
    const QString fault = QxSaveFile::secretFileFault(path);
    if (!fault.isEmpty())
        return refuse(QStringLiteral("refused, %1").arg(fault));
    if (!QxSaveFile::isReadableSource(path))
        return refuse(QStringLiteral("not a regular file"));
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink() && !QFileInfo(file.absolutePath()).isDir())
        return refuse(QStringLiteral("its directory does not exist"));
    if (file.exists() && !file.isReadable())
        qCWarning(lcCookies, "setCookiePath(%s): the file cannot be read; the cookies in it are not loaded",
                  qUtf8Printable(QxLogging::quoted(path)));
}

QString getCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &name, const QString &domain)
{
    const QString d = effectiveDomain(pageUrl, domain);
    if (!hasDomain(d, callFor("getCookie", name), "the result is empty"))
        return QString(QLatin1String(""));
    QStringList pairs;
    const QList<QNetworkCookie> cookies = jar->getAllCookies();
    for (const QNetworkCookie &cookie : cookies) {
        if (!QxCookieRules::domainMatches(cookie.domain(), d))
            continue;
        if (name.isEmpty())
            pairs.append(QxCookieRules::utf8Text(cookie.name() + '=' + cookie.value()));
        else if (QxCookieRules::utf8Text(cookie.name()) == name)
            return QxCookieRules::utf8Text(cookie.value());
    }
    return pairs.join(QLatin1Char(';'));
}

namespace {

// Stores one pair already found acceptable.
void storeCookie(QCustomCookieJar *jar, const QString &key, const QString &value, const QUrl &url)
{
    const QNetworkCookie cookie(key.toUtf8(), value.toUtf8());
    jar->setCookiesFromUrl(QList<QNetworkCookie>() << cookie, url);
}

// The URL a cookie for domain is set from. A domain that names no host
// ("exa mple", "[::1") would store a cookie for no host, which no page gets
// and no cookie slot reaches.
QUrl domainUrl(const QString &domain, const QString &call)
{
    const QUrl url(QLatin1String("http://") + domain, QUrl::TolerantMode);
    if (url.host().isEmpty())
        qCWarning(lcCookies, "%s: the domain %s names no host; nothing stored",
                  qUtf8Printable(call), qUtf8Printable(QxLogging::quoted(domain)));
    return url.host().isEmpty() ? QUrl() : url;
}

} // namespace

void setCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &key, const QString &value,
               const QString &domain)
{
    // Nothing the host passes may end the name or the cookie early, and so
    // add an attribute, a cookie or a request header.
    const QString fault = pairFault(key, value);
    if (!fault.isEmpty()) {
        qCWarning(lcCookies, "%s: %s; nothing stored", qUtf8Printable(callFor("setCookie", key)), qUtf8Printable(fault));
        return;
    }
    const QString d = effectiveDomain(pageUrl, domain);
    if (!hasDomain(d, callFor("setCookie", key), "nothing stored"))
        return;
    const QUrl url = domainUrl(d, callFor("setCookie", key));
    if (url.isValid())
        storeCookie(jar, key, value, url);
}

void setCookieString(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &cookieString,
                     const QString &domain)
{
    const QList<QPair<QString, QString>> pairs = QxCookieRules::splitCookieString(cookieString);
    // One refused part refuses the whole string: a host's string is stored
    // whole or not at all.
    for (const auto &pair : pairs) {
        const QString fault = pairFault(pair.first, pair.second);
        if (!fault.isEmpty()) {
            qCWarning(lcCookies, "setCookieString: the cookie %s is refused (%s); nothing stored",
                      qUtf8Printable(QxLogging::quoted(pair.first)), qUtf8Printable(fault));
            return;
        }
    }
    if (pairs.isEmpty()) {
        qCWarning(lcCookies, "setCookieString: no name=value pair in the string; nothing stored");
        return;
    }
    const QString d = effectiveDomain(pageUrl, domain);
    const QString call = QStringLiteral("setCookieString");
    if (!hasDomain(d, call, "nothing stored"))
        return;
    const QUrl url = domainUrl(d, call);
    if (!url.isValid())
        return;
    for (const auto &pair : pairs)
        storeCookie(jar, pair.first, pair.second, url);
}

// The jar saves what the removals change, once, at the end of the turn.
void deleteCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &name, const QString &domain)
{
    const QString d = effectiveDomain(pageUrl, domain);
    if (name.isEmpty()) {
        qCWarning(lcCookies, "deleteCookie(\"\"): no name; nothing deleted");
        return;
    }
    if (!hasDomain(d, callFor("deleteCookie", name), "nothing deleted"))
        return;
    const QList<QNetworkCookie> cookies = jar->getAllCookies();
    for (const QNetworkCookie &cookie : cookies) {
        if (QxCookieRules::utf8Text(cookie.name()) == name && QxCookieRules::domainMatches(cookie.domain(), d))
            jar->deleteCookie(cookie);
    }
}

void clearCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &domain)
{
    const QString d = effectiveDomain(pageUrl, domain);
    if (!hasDomain(d, QStringLiteral("clearCookie"), "nothing deleted"))
        return;
    const QList<QNetworkCookie> cookies = jar->getAllCookies();
    for (const QNetworkCookie &cookie : cookies) {
        if (QxCookieRules::domainMatches(cookie.domain(), d))
            jar->deleteCookie(cookie);
    }
}

} // namespace QxCookieOperations
