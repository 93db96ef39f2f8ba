// SPDX-License-Identifier: MIT
#ifndef QXCOOKIESTORE_H
#define QXCOOKIESTORE_H

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSharedPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

// The cookies of one cookie file, shared by every jar of the process that
// names that file, and the file itself. Changes are saved once at the end of
// the event-loop turn that made them, when the store goes away and when the
// application quits. A save takes a lock file beside the cookie file and
// merges what other processes wrote since the last read: their changes are
// kept where this process did not change the same cookie, and a cookie this
// process deleted stays deleted.
//
// Why two jars: a network access manager owns and deletes the jar installed
// on it, so each view gets a QCustomCookieJar of its own, which forwards to
// the store its file shares. The store is never installed on a manager; it
// derives from QNetworkCookieJar for the jar's own rules (validation,
// replacement, expiry, which cookies a URL gets) rather than a second copy.
class QxCookieStore : public QNetworkCookieJar
{
    Q_OBJECT

public:
    // The store of the file at path (one per canonical path); an empty path,
    // or one holding a NUL character, gives a store of its own that lives in
    // memory only.
    static QSharedPointer<QxCookieStore> forPath(const QString &path);
    ~QxCookieStore() override;

    QList<QNetworkCookie> cookies() const { return allCookies(); }
    // Brings in what the file holds now; changes not yet saved are saved first.
    void load();
    // Saves now. False when the file could not be written.
    bool save();

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

    // The cookie file's byte format.
    static QByteArray serialize(const QStringList &lines);
    static QStringList parse(const QByteArray &data);

protected:
    // A cookie the file cannot keep as it is is refused on arrival.
    bool validateCookie(const QNetworkCookie &cookie, const QUrl &url) const override;

private:
    // Briefly at the end of a turn, patiently when asked or at quit, and
    // finally when the store goes away.
    enum class LockWait {
        Briefly,
        Patiently,
        Finally,
    };
    QxCookieStore(const QString &path, const QString &canonicalPath);

    void changed();
    void endOfTurn();
    bool saveLocked(LockWait wait);
    // Takes in what another process wrote since the file was last read or
    // written; read, when given, is left open on the file read. False,
    // saying why, when the file is there but cannot be read.
    bool mergeFile(QString *readError = nullptr, QFile *read = nullptr);
    bool saved(const QList<QNetworkCookie> &cookies, const QByteArray &data);
    bool saveFailed(LockWait wait, const QString &reason);
    QStringList formatLines(const QList<QNetworkCookie> &cookies);

    const QString m_path;
    const QString m_canonicalPath;
    bool m_changed = false;
    bool m_saveQueued = false;
    bool m_saveFailing = false;
    bool m_savingUnlocked = false;
    QTimer m_retryTimer;
    // Ends of turns in a row that found another process's lock.
    int m_lockTries = 0;
    // The file as this store last read or wrote it, and its cookies.
    QByteArray m_fileBytes;
    QList<QNetworkCookie> m_fileCookies;
    // The cookies of the last save and their lines, reused for cookies that
    // did not change.
    QList<QNetworkCookie> m_formattedCookies;
    QStringList m_formattedLines;
};

#endif // QXCOOKIESTORE_H
