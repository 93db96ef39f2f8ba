// SPDX-License-Identifier: MIT
#include "ReplyRecorder.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

void ReplyRecorder::watch(QWebPage *page)
{
    m_frame = page->mainFrame();
    connect(page->networkAccessManager(), &QNetworkAccessManager::finished, this, &ReplyRecorder::record);
    // WebKit stops the load before it says so.
    connect(page, &QWebPage::windowCloseRequested, this, [this] { m_windowClosed = true; });
}

void ReplyRecorder::record(QNetworkReply *reply)
{
    // The page's images, scripts and style sheets come through the same frame.
    if (!m_frame || reply->request().originatingObject() != m_frame)
        return;
    Reply &record = m_replies[reply->url().adjusted(QUrl::RemoveFragment)];
    record.error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    record.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    record.httpReason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    record.redirect = target.isEmpty() ? QUrl() : reply->url().resolved(target).adjusted(QUrl::RemoveFragment);
}

QString ReplyRecorder::failure(const QUrl &requested, bool ok, const QString &location) const
{
    QUrl url = requested.adjusted(QUrl::RemoveFragment);
    const Reply *document = nullptr;
    // Bounded: a redirect loop is WebKit's to stop.
    for (int hops = 0; hops < 64 && m_replies.contains(url); ++hops) {
        document = &*m_replies.find(url);
        if (document->redirect.isEmpty() || document->redirect == url)
            break;
        url = document->redirect;
    }
    if (document && document->httpStatus >= 400) {
        return QStringLiteral("could not load %1: HTTP status %2 %3")
                .arg(location)
                .arg(document->httpStatus)
                .arg(document->httpReason)
                .trimmed();
    }
    const QString error = document ? document->error : QString();
    if (ok && error.isEmpty())
        return QString();
    return QStringLiteral("could not load %1: %2")
            .arg(location, !error.isEmpty()       ? error
                           : m_windowClosed       ? QStringLiteral("the page closed its window")
                           : !m_replies.isEmpty() ? QStringLiteral("the load did not complete")
                                                  : QStringLiteral("WebKit made no request for it (a restricted port?)"));
}
