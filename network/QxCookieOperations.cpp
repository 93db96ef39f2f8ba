// SPDX-License-Identifier: MIT
#include "QxCookieOperations.h"

#include "QCustomCookieJar.h"
#include "QxCookieRules.h"

#include <QtCore/QStringList>
#include <QtNetwork/QNetworkCookie>

namespace {

QString effectiveDomain(const QUrl &pageUrl, const QString &domain)
{
    return domain.isEmpty() ? pageUrl.host(QUrl::FullyDecoded) : domain;
}

} // namespace

namespace QxCookieOperations {

QString getCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &name, const QString &domain)
{
    const QString d = effectiveDomain(pageUrl, domain);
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

void setCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &key, const QString &value,
               const QString &domain)
{
    // Nothing the host passes may end the name or the cookie early, and so
    // add an attribute, a cookie or a request header.
    if (!QxCookieRules::isAcceptableName(key) || !QxCookieRules::isAcceptableValue(value))
        return;
    const QNetworkCookie cookie(key.toUtf8(), value.toUtf8());
    const QString d = effectiveDomain(pageUrl, domain);
    jar->setCookiesFromUrl(QList<QNetworkCookie>() << cookie,
                           QUrl(QLatin1String("http://") + d, QUrl::TolerantMode));
}

void setCookieString(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &cookieString,
                     const QString &domain)
{
    const QList<QPair<QString, QString>> pairs = QxCookieRules::splitCookieString(cookieString);
    // One refused part refuses the whole string: a host's string is stored
    // whole or not at all.
    for (const auto &pair : pairs) {
        if (!QxCookieRules::isAcceptableName(pair.first) || !QxCookieRules::isAcceptableValue(pair.second))
            return;
    }
    for (const auto &pair : pairs)
        setCookie(jar, pageUrl, pair.first, pair.second, domain);
}

// The jar saves what the removals change, once, at the end of the turn.
void deleteCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &name, const QString &domain)
{
    const QString d = effectiveDomain(pageUrl, domain);
    if (name.isEmpty() || d.isEmpty())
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
    const QList<QNetworkCookie> cookies = jar->getAllCookies();
    for (const QNetworkCookie &cookie : cookies) {
        if (QxCookieRules::domainMatches(cookie.domain(), d))
            jar->deleteCookie(cookie);
    }
}

} // namespace QxCookieOperations
