// SPDX-License-Identifier: MIT
#include "QxHostCompanion.h"

#include "QxHostLogging.h"

#include <QxViewCompanionInterface.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>

class QxHostCompanionPrivate
{
public:
    // The companion's calls, or null with a log line naming the call.
    QxViewCompanionInterface *target(const char *call) const;

    QPointer<QObject> view;
    QPointer<QObject> companion;
    QxViewCompanionInterface *calls = nullptr;
};

QxViewCompanionInterface *QxHostCompanionPrivate::target(const char *call) const
{
    if (!companion) {
        qCWarning(lcHost, "QxHostCompanion::%s: %s; nothing done", call,
                  view ? "the object is no view of QxWebkit" : "the view is gone");
        return nullptr;
    }
    return calls;
}

QxHostCompanion::QxHostCompanion(QObject *view, QObject *parent)
    : QObject(parent)
    , d(new QxHostCompanionPrivate)
{
    d->view = view;
    QObject *companion = view ? view->findChild<QObject *>(QStringLiteral(QxViewCompanion_objectName),
                                                           Qt::FindDirectChildrenOnly)
                              : nullptr;
    QxViewCompanionInterface *calls = qobject_cast<QxViewCompanionInterface *>(companion);
    if (!calls || calls->protocolVersion() != QxViewCompanionInterface_version) {
        qCWarning(lcHost, "QxHostCompanion: %s has no companion of this host kit's version; every call will do nothing",
                  view ? view->metaObject()->className() : "a null object");
        return;
    }
    d->companion = companion;
    d->calls = calls;

    // Each signal declared here has its namesake on the companion.
    const QMetaObject *mine = &staticMetaObject;
    const QMetaObject *theirs = companion->metaObject();
    for (int i = mine->methodOffset(); i < mine->methodCount(); ++i) {
        const QMetaMethod signal = mine->method(i);
        if (signal.methodType() != QMetaMethod::Signal)
            continue;
        const int source = theirs->indexOfSignal(signal.methodSignature().constData());
        if (source < 0 || !QMetaObject::connect(companion, source, this, i))
            qCWarning(lcHost, "QxHostCompanion: the companion has no signal %s; it will not be relayed",
                      signal.methodSignature().constData());
    }
}

QxHostCompanion::~QxHostCompanion() = default;

bool QxHostCompanion::isValid() const
{
    return d->companion;
}

QObject *QxHostCompanion::view() const
{
    return d->view;
}

// --- Find ----------------------------------------------------------------

int QxHostCompanion::find(const QString &text, bool caseSensitive, bool wholeWord, bool backwards, bool wrap)
{
    QxViewCompanionInterface *calls = d->target("find");
    return calls ? calls->find(text, caseSensitive, wholeWord, backwards, wrap) : 0;
}

int QxHostCompanion::findMatchCount() const
{
    QxViewCompanionInterface *calls = d->target("findMatchCount");
    return calls ? calls->findMatchCount() : 0;
}

int QxHostCompanion::findCurrentMatch() const
{
    QxViewCompanionInterface *calls = d->target("findCurrentMatch");
    return calls ? calls->findCurrentMatch() : 0;
}

void QxHostCompanion::setFindHighlightAll(bool highlight)
{
    if (QxViewCompanionInterface *calls = d->target("setFindHighlightAll"))
        calls->setFindHighlightAll(highlight);
}

void QxHostCompanion::clearFind()
{
    if (QxViewCompanionInterface *calls = d->target("clearFind"))
        calls->clearFind();
}

// --- Zoom ----------------------------------------------------------------

bool QxHostCompanion::setZoom(double factor, bool textOnly)
{
    QxViewCompanionInterface *calls = d->target("setZoom");
    return calls && calls->setZoom(factor, textOnly);
}

double QxHostCompanion::zoomFactor() const
{
    QxViewCompanionInterface *calls = d->target("zoomFactor");
    return calls ? calls->zoomFactor() : 0.0;
}

bool QxHostCompanion::isTextOnlyZoom() const
{
    QxViewCompanionInterface *calls = d->target("isTextOnlyZoom");
    return calls && calls->isTextOnlyZoom();
}

void QxHostCompanion::setUserZoomEnabled(bool enabled)
{
    if (QxViewCompanionInterface *calls = d->target("setUserZoomEnabled"))
        calls->setUserZoomEnabled(enabled);
}

// --- Request rules -------------------------------------------------------

int QxHostCompanion::blockHosts(const QStringList &hosts)
{
    QxViewCompanionInterface *calls = d->target("blockHosts");
    return calls ? calls->blockHosts(hosts) : 0;
}

void QxHostCompanion::unblockHosts(const QStringList &hosts)
{
    if (QxViewCompanionInterface *calls = d->target("unblockHosts"))
        calls->unblockHosts(hosts);
}

bool QxHostCompanion::blockUrl(const QString &pattern)
{
    QxViewCompanionInterface *calls = d->target("blockUrl");
    return calls && calls->blockUrl(pattern);
}

void QxHostCompanion::unblockUrl(const QString &pattern)
{
    if (QxViewCompanionInterface *calls = d->target("unblockUrl"))
        calls->unblockUrl(pattern);
}

bool QxHostCompanion::blockResource(const QString &kind, bool blocked)
{
    QxViewCompanionInterface *calls = d->target("blockResource");
    return calls && calls->blockResource(kind, blocked);
}

bool QxHostCompanion::setRequestHeader(const QString &name, const QString &value, const QString &urlPattern)
{
    QxViewCompanionInterface *calls = d->target("setRequestHeader");
    return calls && calls->setRequestHeader(name, value, urlPattern);
}

bool QxHostCompanion::removeRequestHeader(const QString &name, const QString &urlPattern)
{
    QxViewCompanionInterface *calls = d->target("removeRequestHeader");
    return calls && calls->removeRequestHeader(name, urlPattern);
}

bool QxHostCompanion::redirectRequests(const QString &urlPattern, const QString &target)
{
    QxViewCompanionInterface *calls = d->target("redirectRequests");
    return calls && calls->redirectRequests(urlPattern, target);
}

void QxHostCompanion::clearRequestRules()
{
    if (QxViewCompanionInterface *calls = d->target("clearRequestRules"))
        calls->clearRequestRules();
}

int QxHostCompanion::blockedRequestCount() const
{
    QxViewCompanionInterface *calls = d->target("blockedRequestCount");
    return calls ? calls->blockedRequestCount() : 0;
}

// --- The host's schemes --------------------------------------------------

bool QxHostCompanion::serveScheme(const QString &scheme, const QString &directory)
{
    QxViewCompanionInterface *calls = d->target("serveScheme");
    return calls && calls->serveScheme(scheme, directory);
}

void QxHostCompanion::unserveScheme(const QString &scheme)
{
    if (QxViewCompanionInterface *calls = d->target("unserveScheme"))
        calls->unserveScheme(scheme);
}

bool QxHostCompanion::answerSchemeRequest(int id, int status, const QString &mimeType, const QByteArray &body,
                                          const QVariantMap &headers)
{
    QxViewCompanionInterface *calls = d->target("answerSchemeRequest");
    return calls && calls->answerSchemeRequest(id, status, mimeType, QVariant(body), headers);
}

// --- Reply limits and the disk cache ---------------------------------------

bool QxHostCompanion::setReplyLimits(const QVariantMap &limits)
{
    QxViewCompanionInterface *calls = d->target("setReplyLimits");
    return calls && calls->setReplyLimits(limits);
}

QVariantMap QxHostCompanion::replyLimits() const
{
    QxViewCompanionInterface *calls = d->target("replyLimits");
    return calls ? calls->replyLimits() : QVariantMap();
}

bool QxHostCompanion::setDiskCacheMaximumSize(double bytes)
{
    QxViewCompanionInterface *calls = d->target("setDiskCacheMaximumSize");
    return calls && calls->setDiskCacheMaximumSize(bytes);
}

double QxHostCompanion::diskCacheMaximumSize() const
{
    QxViewCompanionInterface *calls = d->target("diskCacheMaximumSize");
    return calls ? calls->diskCacheMaximumSize() : 0;
}

// --- Downloads -----------------------------------------------------------

bool QxHostCompanion::acceptDownload(int id, const QString &path, bool overwrite)
{
    QxViewCompanionInterface *calls = d->target("acceptDownload");
    return calls && calls->acceptDownload(id, path, overwrite);
}

bool QxHostCompanion::declineDownload(int id)
{
    QxViewCompanionInterface *calls = d->target("declineDownload");
    return calls && calls->declineDownload(id);
}

bool QxHostCompanion::cancelDownload(int id)
{
    QxViewCompanionInterface *calls = d->target("cancelDownload");
    return calls && calls->cancelDownload(id);
}

int QxHostCompanion::download(const QString &url, const QString &path)
{
    QxViewCompanionInterface *calls = d->target("download");
    return calls ? calls->download(url, path) : 0;
}

void QxHostCompanion::setDownloadTimeout(int milliseconds)
{
    if (QxViewCompanionInterface *calls = d->target("setDownloadTimeout"))
        calls->setDownloadTimeout(milliseconds);
}

// --- New windows ---

bool QxHostCompanion::adoptWindow(int id)
{
    QxViewCompanionInterface *calls = d->target("adoptWindow");
    return calls && calls->adoptWindow(id);
}

bool QxHostCompanion::openWindowHere(int id)
{
    QxViewCompanionInterface *calls = d->target("openWindowHere");
    return calls && calls->openWindowHere(id);
}

void QxHostCompanion::refuseWindow(int id)
{
    if (QxViewCompanionInterface *calls = d->target("refuseWindow"))
        calls->refuseWindow(id);
}

// --- Permissions ---

void QxHostCompanion::answerPermission(int id, bool granted)
{
    if (QxViewCompanionInterface *calls = d->target("answerPermission"))
        calls->answerPermission(id, granted);
}

void QxHostCompanion::setPermissionTimeout(int milliseconds)
{
    if (QxViewCompanionInterface *calls = d->target("setPermissionTimeout"))
        calls->setPermissionTimeout(milliseconds);
}

// --- Prompt ---

void QxHostCompanion::setHookPrompt(bool isHook, const QVariant &answer)
{
    if (QxViewCompanionInterface *calls = d->target("setHookPrompt"))
        calls->setHookPrompt(isHook, answer);
}

QString QxHostCompanion::getPromptMsg() const
{
    QxViewCompanionInterface *calls = d->target("getPromptMsg");
    return calls ? calls->getPromptMsg() : QString();
}

// --- Print to PDF --------------------------------------------------------

bool QxHostCompanion::printToPdf(const QString &path, const QVariantMap &options)
{
    QxViewCompanionInterface *calls = d->target("printToPdf");
    return calls && calls->printToPdf(path, options);
}

void QxHostCompanion::cancelPdf()
{
    if (QxViewCompanionInterface *calls = d->target("cancelPdf"))
        calls->cancelPdf();
}
