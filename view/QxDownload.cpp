// SPDX-License-Identifier: MIT
#include "QxDownload.h"

#include "QxContentDisposition.h"
#include "QxNetworkAccessManager.h"

#include <QxLogging.h>
#include <QxSaveFile.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

namespace {

// What is read from the reply and written at a time.
const int pieceBytes = 64 * 1024;
// Progress is reported at most this often, and at the end.
const int progressIntervalMs = 100;

} // namespace

QxDownload::QxDownload(int id, QNetworkReply *reply, bool headersIn, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_reply(reply)
{
    connect(reply, &QNetworkReply::metaDataChanged, this, &QxDownload::takeHeaders);
    connect(reply, &QIODevice::readyRead, this, &QxDownload::readBody);
    connect(reply, &QNetworkReply::finished, this, &QxDownload::replyFinished);
    if (headersIn)
        takeHeaders();
}

QxDownload::~QxDownload()
{
    stop();
}

QString QxDownload::url() const
{
    return m_reply ? m_reply->url().toString() : QString();
}

QString QxDownload::unusablePath(const QString &path, bool replace)
{
    if (path.isEmpty())
        return QStringLiteral("no path");
    if (path.contains(QChar()))
        return QStringLiteral("the path holds a NUL character");
    const QFileInfo info(path);
    if (info.isDir())
        return QString();
    if (path.endsWith(QLatin1Char('/')))
        return QStringLiteral("no such directory");
    if (!QFileInfo(info.absolutePath()).isDir())
        return QStringLiteral("its directory does not exist");
    // Without replace an existing file is left alone anyway.
    if (replace && !QxSaveFile::isWritableTarget(path))
        return QStringLiteral("not a regular file");
    return QString();
}

bool QxDownload::start(const QString &path, bool replace, QString *reason)
{
    *reason = m_state == State::Waiting ? unusablePath(path, replace) : QStringLiteral("it is under way");
    if (!reason->isEmpty())
        return false;
    m_target = path;
    m_replace = replace;
    m_state = State::Starting;
    if (!m_headersIn)
        return true;
    // A server's error is an outcome of the download, a file that cannot be
    // made one of the call.
    const QString refused = serverRefusal();
    if (refused.isEmpty() && !begin(reason)) {
        m_state = State::Waiting;
        return false;
    }
    // What has come already, and the end if it has, once the caller is back.
    QTimer::singleShot(0, this, [this, refused] {
        if (!refused.isEmpty()) {
            // Unless cancelled meanwhile.
            if (m_state == State::Starting)
                fail(refused);
            return;
        }
        readBody();
        if (m_state == State::Writing && m_reply && m_reply->isFinished())
            complete();
    });
    return true;
}

void QxDownload::stop()
{
    m_state = State::Ended;
    m_file.cancel();
    if (!m_reply)
        return;
    QNetworkReply *const reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    // Not inside one of the reply's own signals, which may be where this runs.
    if (!reply->isFinished())
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    reply->deleteLater();
}

void QxDownload::takeHeaders()
{
    if (m_headersIn || !m_reply)
        return;
    // A redirect being followed: the headers that count are the next answer's.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400 && m_reply->hasRawHeader("Location") && !m_reply->isFinished())
        return;
    m_headersIn = true;
    // The server's name, else the URL's, else a name of the library's own.
    const QString suggestions[] = { QxContentDisposition(m_reply->rawHeader("Content-Disposition")).fileName(),
                                    m_reply->url().fileName() };
    for (const QString &suggested : suggestions) {
        if (suggested.isEmpty())
            continue;
        m_fileName = QxDownloadFile::safeName(suggested);
        if (m_fileName != suggested)
            qCInfo(lcFiles, "download of %s: the suggested name %s is no safe file name; %s",
                   qUtf8Printable(QxLogging::quotedUrl(url())), qUtf8Printable(QxLogging::quoted(suggested)),
                   m_fileName.isEmpty() ? "it is left out"
                                        : qUtf8Printable(QxLogging::quoted(m_fileName) + QLatin1String(" is used")));
        if (!m_fileName.isEmpty())
            break;
    }
    if (m_fileName.isEmpty())
        m_fileName = QStringLiteral("download");
    m_mimeType = m_reply->header(QNetworkRequest::ContentTypeHeader).toString().section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_size = length.isValid() ? length.toLongLong() : -1;

    if (m_state == State::Starting) {
        QString reason = serverRefusal();
        if (!reason.isEmpty() || !begin(&reason))
            fail(reason);
    }
}

QString QxDownload::serverRefusal() const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 400)
        return QString();
    return QStringLiteral("the server answered %1 %2").arg(status).arg(m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
}

bool QxDownload::begin(QString *reason)
{
    QString target = QDir::cleanPath(QFileInfo(m_target).isDir() ? QDir(m_target).filePath(m_fileName) : m_target);
    if (!m_replace)
        target = QxDownloadFile::freePath(target);
    else if (!QxSaveFile::isWritableTarget(target)) {
        *reason = QStringLiteral("%1 is not a regular file").arg(target);
        return false;
    }
    if (target.isEmpty()) {
        *reason = QStringLiteral("no free name for %1 in its directory").arg(m_fileName);
        return false;
    }
    if (!m_file.open(target, m_replace)) {
        *reason = QStringLiteral("no file can be made in %1 (%2)").arg(QFileInfo(target).absolutePath(), m_file.errorString());
        return false;
    }
    QxNetworkAccessManager::releaseBody(m_reply);
    m_state = State::Writing;
    m_sinceProgress.start();
    return true;
}

void QxDownload::readBody()
{
    if (m_state != State::Writing || !m_reply)
        return;
    char piece[pieceBytes];
    qint64 count;
    while ((count = m_reply->read(piece, sizeof piece)) > 0) {
        if (!m_file.write(piece, count)) {
            fail(QStringLiteral("the file cannot be written (%1)").arg(m_file.errorString()));
            return;
        }
        m_received += count;
    }
    if (m_sinceProgress.hasExpired(progressIntervalMs)) {
        m_sinceProgress.restart();
        emit progress(m_received, m_size);
    }
}

void QxDownload::replyFinished()
{
    if (m_state == State::Starting && !m_headersIn) {
        // Ended before any answer: no such host, a refused connection.
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(m_reply->errorString());
            return;
        }
        takeHeaders();
    }
    // A waiting download is read once it starts.
    if (m_state == State::Writing)
        complete();
}

void QxDownload::complete()
{
    readBody();
    if (m_state != State::Writing)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    if (!m_file.commit()) {
        fail(QStringLiteral("the file cannot take its name %1 (%2)").arg(m_file.path(), m_file.errorString()));
        return;
    }
    const QString path = m_file.path();
    const qint64 received = m_received;
    const qint64 total = m_size;
    stop();
    emit progress(received, total);
    emit finished(path);
}

void QxDownload::fail(const QString &reason)
{
    const QString where = url();
    stop();
    qCWarning(lcFiles, "download %d of %s failed: %s; no file is left for it", m_id,
              qUtf8Printable(QxLogging::quotedUrl(where)), qUtf8Printable(reason));
    emit failed(reason);
}
