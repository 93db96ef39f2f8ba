#include "QCustomCookieJar.h"

#include "QxSaveFile.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVariant>
#include <QtNetwork/QNetworkCookie>

namespace {

const qint32 headerWord1 = 21896;
const qint32 headerWord2 = 85518344;
const QDataStream::Version streamVersion = QDataStream::Qt_5_4;
const quint32 stringListTypeId = QVariant::StringList;
const quint32 stringTypeId = QVariant::String;
const quint32 nullStringLength = 0xFFFFFFFFu;

// Reads one QDataStream string, refusing a length the remaining bytes cannot hold.
bool readString(QDataStream &in, qint64 bytesLeft, QString *text)
{
    quint32 length = 0;
    in >> length;
    if (in.status() != QDataStream::Ok)
        return false;
    if (length == nullStringLength) {
        *text = QString();
        return true;
    }
    if ((length & 1u) || qint64(length) > bytesLeft - 4)
        return false;
    QByteArray raw(int(length), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(length)) != int(length))
        return false;
    QString result(int(length / 2), Qt::Uninitialized);
    const uchar *bytes = reinterpret_cast<const uchar *>(raw.constData());
    for (int i = 0; i < result.size(); ++i)
        result[i] = QChar(ushort((bytes[2 * i] << 8) | bytes[2 * i + 1]));
    *text = result;
    return true;
}

} // namespace

QCustomCookieJar::QCustomCookieJar(const QString &path, QObject *parent)
    : QNetworkCookieJar(parent)
    , cookieFilePath(path)
{
}

QCustomCookieJar::~QCustomCookieJar() = default;

QByteArray QCustomCookieJar::serialize(const QStringList &lines)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << headerWord1 << headerWord2 << QVariant(lines);
    return data;
}

// QDataStream's own QStringList reader reserves whatever count a file claims
// and aborts the process on a damaged one; this reader bounds every count and
// length by the bytes actually present and keeps the lines read before damage.
QStringList QCustomCookieJar::parse(const QByteArray &data)
{
    QStringList lines;
    QDataStream in(data);
    in.setVersion(streamVersion);

    qint32 word1 = 0;
    qint32 word2 = 0;
    quint32 typeId = 0;
    quint8 isNull = 0;
    in >> word1 >> word2 >> typeId >> isNull;
    if (in.status() != QDataStream::Ok)
        return lines;

    if (typeId == stringTypeId) {
        QString line;
        if (readString(in, data.size() - in.device()->pos(), &line))
            lines.append(line);
        return lines;
    }
    if (typeId != stringListTypeId)
        return lines;

    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return lines;
    for (quint32 i = 0; i < count; ++i) {
        const qint64 bytesLeft = data.size() - in.device()->pos();
        if (bytesLeft < 4)
            break;
        QString line;
        if (!readString(in, bytesLeft, &line))
            break;
        lines.append(line);
    }
    return lines;
}

QString QCustomCookieJar::lineFor(const QNetworkCookie &cookie)
{
    const QByteArray raw = cookie.toRawForm(QNetworkCookie::Full);
    return QString::fromUtf8(raw.constData(), int(qstrnlen(raw.constData(), uint(raw.size()))));
}

void QCustomCookieJar::loadCookies()
{
    if (cookieFilePath.isEmpty() || !QFileInfo(cookieFilePath).isFile())
        return;
    QFile file(cookieFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();

    QList<QNetworkCookie> cookies;
    const QStringList lines = parse(data);
    for (const QString &line : lines)
        cookies.append(QNetworkCookie::parseCookies(line.toUtf8()));
    setAllCookies(cookies);
}

bool QCustomCookieJar::saveCookies()
{
    if (cookieFilePath.isEmpty())
        return false;
    const QList<QNetworkCookie> cookies = allCookies();
    QStringList lines;
    lines.reserve(cookies.size());
    // Formatting a cookie (its expiry date above all) is most of a save, and
    // a save follows every change: unchanged cookies keep their last line.
    QHash<QByteArray, FormattedCookie> formatted;
    formatted.reserve(cookies.size());
    for (const QNetworkCookie &cookie : cookies) {
        const QByteArray key = cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
        const auto known = m_formatted.constFind(key);
        const QString line = known != m_formatted.constEnd() && known->cookie == cookie ? known->line
                                                                                          : lineFor(cookie);
        lines.append(line);
        formatted.insert(key, FormattedCookie { cookie, line });
    }
    m_formatted = formatted;

    // Cookies are credentials: a file we create is for its owner only.
    return QxSaveFile::writeFile(cookieFilePath, serialize(lines),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QList<QNetworkCookie> QCustomCookieJar::getAllCookies() const
{
    return allCookies();
}

QList<QNetworkCookie> QCustomCookieJar::cookiesForUrl(const QUrl &url) const
{
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool QCustomCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    const bool result = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    saveCookies();
    return result;
}

bool QCustomCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    return QNetworkCookieJar::deleteCookie(cookie);
}
