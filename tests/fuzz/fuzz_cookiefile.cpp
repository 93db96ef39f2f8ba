// libFuzzer target for the cookie file loader: any bytes at the cookie path
// must load without a crash, an unbounded allocation or a write, and what the
// reader accepts must come back unchanged through the writer.

#include "network/QCustomCookieJar.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkCookie>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("cookies"));
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }

    QCustomCookieJar jar(path);
    jar.loadCookies();
    for (const QNetworkCookie &cookie : jar.getAllCookies())
        QCustomCookieJar::lineFor(cookie);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes)
        std::abort();

    const QStringList lines = QCustomCookieJar::parse(bytes);
    if (QCustomCookieJar::parse(QCustomCookieJar::serialize(lines)) != lines)
        std::abort();
    return 0;
}
