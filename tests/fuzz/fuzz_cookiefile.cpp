// SPDX-License-Identifier: MIT
// libFuzzer target for the cookie file: any bytes at the cookie path must
// load without a crash, an unbounded allocation or a write, and what the
// reader accepts must come back unchanged through the writer. The same bytes
// read as a Set-Cookie header: every cookie the jar keeps must come back from
// its file exactly, every attribute included.

#include <QCustomCookieJar.h>
#include <QxCookieStore.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkCookie>

#include <cstdint>
#include <cstdlib>

namespace {

QList<QByteArray> rawForms(const QList<QNetworkCookie> &cookies)
{
    QList<QByteArray> forms;
    for (const QNetworkCookie &cookie : cookies)
        forms.append(cookie.toRawForm(QNetworkCookie::Full));
    return forms;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("cookies"));
    static const QString savedPath = dir.filePath(QStringLiteral("saved"));
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }

    {
        QCustomCookieJar jar(path);
        jar.loadCookies();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes)
        std::abort();

    const QStringList lines = QxCookieStore::parse(bytes);
    if (QxCookieStore::parse(QxCookieStore::serialize(lines)) != lines)
        std::abort();

    QFile::remove(savedPath);
    QList<QByteArray> kept;
    {
        QCustomCookieJar jar(savedPath);
        jar.setCookiesFromUrl(QNetworkCookie::parseCookies(bytes), QUrl(QStringLiteral("http://fuzz.example/a/b")));
        kept = rawForms(jar.getAllCookies());
        if (!jar.saveCookies())
            std::abort();
    }
    QCustomCookieJar reloaded(savedPath);
    reloaded.loadCookies();
    if (rawForms(reloaded.getAllCookies()) != kept)
        std::abort();
    return 0;
}
