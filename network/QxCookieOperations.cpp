#include "QxCookieOperations.h"

#include "QCustomCookieJar.h"

#include <QtCore/QStringList>
#include <QtNetwork/QNetworkCookie>

namespace {

QString effectiveDomain(const QUrl &pageUrl, const QString &domain)
{
    return domain.isEmpty() ? pageUrl.host(QUrl::FullyDecoded) : domain;
}

// Substring match, as stored files and hosts have always relied on.
bool domainMatches(const QNetworkCookie &cookie, const QString &domain)
{
    return !domain.isEmpty() && cookie.domain().indexOf(domain) != -1;
}

QString utf8Text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

} // namespace

namespace QxCookieOperations {

QString getCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &name, const QString &domain)
{
    const QString d = effectiveDomain(pageUrl, domain);
    QStringList pairs;
    const QList<QNetworkCookie> cookies = jar->getAllCookies();
    for (const QNetworkCookie &cookie : cookies) {
        if (!domainMatches(cookie, d))
            continue;
        if (name.isEmpty())
            pairs.append(utf8Text(cookie.name() + '=' + cookie.value()));
        else if (utf8Text(cookie.name()) == name)
            return utf8Text(cookie.value());
    }
    return pairs.join(QLatin1Char(';'));
}

void setCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &key, const QString &value,
               const QString &domain)
{
    const QNetworkCookie cookie(key.toUtf8(), value.toUtf8());
    const QString d = effectiveDomain(pageUrl, domain);
    jar->setCookiesFromUrl(QList<QNetworkCookie>() << cookie,
                           QUrl(QLatin1String("http://") + d, QUrl::TolerantMode));
}

void setCookieString(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &cookieString,
                     const QString &domain)
{
    const QStringList parts = cookieString.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1Char('='), Qt::KeepEmptyParts);
        if (pieces.size() < 2)
            continue;
        // "a=1; b=2" is how Cookie headers and document.cookie read.
        const QString key = pieces.first().trimmed();
        const QString value = pieces.mid(1).join(QLatin1Char('=')).trimmed();
        setCookie(jar, pageUrl, key, value, domain);
    }
}

void deleteCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &name, const QString &domain)
{
    const QString d = effectiveDomain(pageUrl, domain);
    if (name.isEmpty() || d.isEmpty())
        return;
    bool removed = false;
    const QList<QNetworkCookie> cookies = jar->getAllCookies();
    for (const QNetworkCookie &cookie : cookies) {
        if (utf8Text(cookie.name()) == name && domainMatches(cookie, d)) {
            jar->deleteCookie(cookie);
            removed = true;
        }
    }
    if (removed)
        jar->saveCookies();
}

void clearCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &domain)
{
    const QString d = effectiveDomain(pageUrl, domain);
    bool removed = false;
    const QList<QNetworkCookie> cookies = jar->getAllCookies();
    for (const QNetworkCookie &cookie : cookies) {
        if (domainMatches(cookie, d)) {
            jar->deleteCookie(cookie);
            removed = true;
        }
    }
    if (removed)
        jar->saveCookies();
}

} // namespace QxCookieOperations
