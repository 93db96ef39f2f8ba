// SPDX-License-Identifier: MIT
#ifndef QXDOWNLOAD_H
#define QXDOWNLOAD_H

#include <QxDownloadFile.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QNetworkReply;

// One download of a view: the body of a reply of the view's network manager,
// streamed to a file the host chose as it arrives, so that nothing of it is
// held in memory. It owns the reply. A reply the page handed over (content it
// does not show) waits, fetching nothing more, until start() or stop(); one
// the host asked for starts at once, its file made when its headers are in.
class QxDownload : public QObject
{
    Q_OBJECT

public:
    // headersIn: the reply's headers have come (the page hands a reply over
    // once they have).
    QxDownload(int id, QNetworkReply *reply, bool headersIn, QObject *parent);
    ~QxDownload() override;

    int id() const { return m_id; }
    QString url() const;
    // A safe file name: the server's (Content-Disposition), else the last
    // part of the URL's path, else "download". Known once the headers are in.
    QString fileName() const { return m_fileName; }
    QString mimeType() const { return m_mimeType; }
    // -1 when the server did not say.
    qint64 size() const { return m_size; }
    // Neither started nor stopped yet.
    bool isWaiting() const { return m_state == State::Waiting; }

    // Why path can take no download, or empty when it can: a directory, or a
    // path in one (with replace, a regular file or nothing).
    static QString unusablePath(const QString &path, bool replace);
    // Streams the body to path, or into the directory path under fileName();
    // an existing file there is replaced only with replace, else the next
    // free name is taken. False with the reason when no file can be made: the
    // download then still waits. The signals come after the call returns.
    bool start(const QString &path, bool replace, QString *reason);
    // Ends it without a signal: the reply is aborted, the partial file removed.
    void stop();

Q_SIGNALS:
    void progress(qint64 received, qint64 total);
    void finished(const QString &path);
    void failed(const QString &reason);

private:
    enum class State {
        Waiting,
        Starting,
        Writing,
        Ended,
    };
    void takeHeaders();
    // The server's error status as a reason, or empty.
    QString serverRefusal() const;
    // Makes the file; false with the reason.
    bool begin(QString *reason);
    void readBody();
    void replyFinished();
    void complete();
    void fail(const QString &reason);

    const int m_id;
    QPointer<QNetworkReply> m_reply;
    State m_state = State::Waiting;
    bool m_headersIn = false;
    QString m_fileName;
    QString m_mimeType;
    qint64 m_size = -1;
    QString m_target;
    bool m_replace = false;
    QxDownloadFile m_file;
    qint64 m_received = 0;
    QElapsedTimer m_sinceProgress;
};

#endif // QXDOWNLOAD_H
