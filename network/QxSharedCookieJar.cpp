// SPDX-License-Identifier: MIT
#include "QxSharedCookieJar.h"

#include <QtNetwork/QNetworkAccessManager>

namespace {

// The first manager's hold on its jar once the jar is shared: a child of
// that manager, so that the hold goes with it.
class JarHold : public QObject
{
    Q_OBJECT

public:
    JarHold(QSharedPointer<QNetworkCookieJar> held, QObject *manager)
        : QObject(manager)
        , jar(std::move(held))
    {}

    const QSharedPointer<QNetworkCookieJar> jar;
};

} // namespace

QxSharedCookieJar::QxSharedCookieJar(QSharedPointer<QNetworkCookieJar> jar)
    : m_jar(std::move(jar))
{
}

QxSharedCookieJar *QxSharedCookieJar::sharing(QNetworkAccessManager *manager)
{
    QNetworkCookieJar *jar = manager->cookieJar();
    // A jar that is itself shared: the same cookies.
    if (QxSharedCookieJar *shared = qobject_cast<QxSharedCookieJar *>(jar))
        return new QxSharedCookieJar(shared->m_jar);
    const QList<JarHold *> holds = manager->findChildren<JarHold *>(QString(), Qt::FindDirectChildrenOnly);
    for (JarHold *hold : holds) {
        if (hold->jar == jar)
            return new QxSharedCookieJar(hold->jar);
    }
    // The manager deletes only a jar that is its child; it goes on using
    // this one, which the hold keeps for it.
    jar->setParent(nullptr);
    JarHold *hold = new JarHold(QSharedPointer<QNetworkCookieJar>(jar), manager);
    return new QxSharedCookieJar(hold->jar);
}

QNetworkCookieJar *QxSharedCookieJar::cookiesOf(QNetworkAccessManager *manager)
{
    QNetworkCookieJar *jar = manager->cookieJar();
    QxSharedCookieJar *shared = qobject_cast<QxSharedCookieJar *>(jar);
    return shared ? shared->m_jar.data() : jar;
}

QList<QNetworkCookie> QxSharedCookieJar::cookiesForUrl(const QUrl &url) const
{
    return m_jar->cookiesForUrl(url);
}

bool QxSharedCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    return m_jar->setCookiesFromUrl(cookieList, url);
}

bool QxSharedCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    return m_jar->insertCookie(cookie);
}

bool QxSharedCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    return m_jar->updateCookie(cookie);
}

bool QxSharedCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    return m_jar->deleteCookie(cookie);
}

#include "QxSharedCookieJar.moc"
