// SPDX-License-Identifier: MIT
#ifndef REPLYRECORDER_H
#define REPLYRECORDER_H

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

class QNetworkReply;
class QWebFrame;
class QWebPage;

// What the replies to a page's main frame said, by URL, so that a load that
// WebKit calls finished can be told apart from one that failed, and why.
class ReplyRecorder : public QObject
{
    Q_OBJECT

public:
    // Records the replies of page's main frame from now on.
    void watch(QWebPage *page);

    // Why the document the frame asked for at `requested` did not load
    // (`ok` is what WebKit said of the load), as "could not load
    // `location`: ..."; empty when it loaded.
    QString failure(const QUrl &requested, bool ok, const QString &location) const;

private:
    struct Reply {
        QString error;
        int httpStatus = 0;
        QString httpReason;
        QUrl redirect;
    };

    void record(QNetworkReply *reply);

    QPointer<QWebFrame> m_frame;
    // The document's is found from the URL the frame asked for, through its redirects.
    QHash<QUrl, Reply> m_replies;
    bool m_windowClosed = false;
};

#endif // REPLYRECORDER_H
