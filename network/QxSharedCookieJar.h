// SPDX-License-Identifier: MIT
#ifndef QXSHAREDCOOKIEJAR_H
#define QXSHAREDCOOKIEJAR_H

#include <QtCore/QSharedPointer>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

class QNetworkAccessManager;

// The cookies of another network access manager's jar, for a second
// manager: a window a page opens uses its opener's cookies, and goes on
// using them when the opener is gone. A manager owns and deletes the jar
// installed on it, so the first manager's jar is handed to shared ownership:
// it lives while either manager has it.
class QxSharedCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    // A jar, for another manager, of the cookies of manager's jar.
    static QxSharedCookieJar *sharing(QNetworkAccessManager *manager);
    // The jar whose cookies manager uses: its own, or the one it shares.
    static QNetworkCookieJar *cookiesOf(QNetworkAccessManager *manager);

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

private:
    explicit QxSharedCookieJar(QSharedPointer<QNetworkCookieJar> jar);

    const QSharedPointer<QNetworkCookieJar> m_jar;
};

#endif // QXSHAREDCOOKIEJAR_H
