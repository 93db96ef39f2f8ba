#ifndef QCUSTOMCOOKIEJAR_H
#define QCUSTOMCOOKIEJAR_H

#include <QtCore/QHash>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

// The network library's in-memory jar, mirrored whole to one file after every
// change. The file is replaced atomically, so it always holds a complete set.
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
    bool deleteCookie(const QNetworkCookie &cookie) override;

    // The cookie file's byte format, shared by the jar, its tests and tools.
    static QByteArray serialize(const QStringList &lines);
    static QStringList parse(const QByteArray &data);
    static QString lineFor(const QNetworkCookie &cookie);

private:
    struct FormattedCookie {
        QNetworkCookie cookie;
        QString line;
    };

    const QString cookieFilePath;
    // The lines of the last save, by name, domain and path.
    QHash<QByteArray, FormattedCookie> m_formatted;
};

#endif // QCUSTOMCOOKIEJAR_H
