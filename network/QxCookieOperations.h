// SPDX-License-Identifier: MIT
#ifndef QXCOOKIEOPERATIONS_H
#define QXCOOKIEOPERATIONS_H

#include <QtCore/QString>
#include <QtCore/QUrl>

class QCustomCookieJar;

// The host's cookie operations on a view's jar. An empty domain stands for the
// host of the view's current page.
namespace QxCookieOperations {

// Logs why setCookiePath's path cannot keep the cookies on disk, if it cannot.
void checkCookiePath(const QString &path);

QString getCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &name, const QString &domain);
void setCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &key, const QString &value,
               const QString &domain);
void setCookieString(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &cookieString,
                     const QString &domain);
void deleteCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &name, const QString &domain);
void clearCookie(QCustomCookieJar *jar, const QUrl &pageUrl, const QString &domain);

} // namespace QxCookieOperations

#endif // QXCOOKIEOPERATIONS_H
