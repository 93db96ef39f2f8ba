// SPDX-License-Identifier: MIT
#ifndef QCUSTOMCOOKIEJAR_H
#define QCUSTOMCOOKIEJAR_H

#include <QtCore/QSharedPointer>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

class QxCookieStore;

// A view's cookie jar, mirrored to the cookie file at its path. The cookies
// live in the file's store, which every jar of the process naming the same
// file shares: a network access manager owns and deletes its jar, so each
// view needs a jar of its own, while the cookies and the file are one.
class QCustomCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit QCustomCookieJar(const QString &path, QObject *parent = nullptr);
    ~QCustomCookieJar() override;

    void loadCookies();
    bool saveCookies();
    QList<QNetworkCookie> getAllCookies() const;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

private:
    const QSharedPointer<QxCookieStore> m_store;
};

#endif // QCUSTOMCOOKIEJAR_H
