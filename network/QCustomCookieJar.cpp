// SPDX-License-Identifier: MIT
#include "QCustomCookieJar.h"

#include "QxCookieStore.h"

QCustomCookieJar::QCustomCookieJar(const QString &path, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_store(QxCookieStore::forPath(path))
{
}

QCustomCookieJar::~QCustomCookieJar() = default;

void QCustomCookieJar::loadCookies()
{
    m_store->load();
}

bool QCustomCookieJar::saveCookies()
{
    return m_store->save();
}

QList<QNetworkCookie> QCustomCookieJar::getAllCookies() const
{
    return m_store->cookies();
}

QList<QNetworkCookie> QCustomCookieJar::cookiesForUrl(const QUrl &url) const
{
    return m_store->cookiesForUrl(url);
}

bool QCustomCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    return m_store->setCookiesFromUrl(cookieList, url);
}

bool QCustomCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    return m_store->insertCookie(cookie);
}

bool QCustomCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    return m_store->updateCookie(cookie);
}

bool QCustomCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    return m_store->deleteCookie(cookie);
}
