// SPDX-License-Identifier: MIT
#ifndef QXVIEWCOMPANIONINTERFACE_H
#define QXVIEWCOMPANIONINTERFACE_H

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtCore/QtPlugin>

// Every view has a companion: a child object of this name, where everything a
// host can do with a view beyond the view's own slots and signals lives. Host
// pages reach it as the property of that name of the view's element
// (`browser.companion`), C++ hosts through the host kit's QxHostCompanion.
#define QxViewCompanion_objectName "companion"

// The calls the host kit makes on a companion, typed, across the plug-in
// boundary. The companion's slots implement them; its signals reach C++ hosts
// relayed by QxHostCompanion. Kept in step with QxHostCompanion: the two are
// one protocol, built from one source tree, never mixed across releases.
class QxViewCompanionInterface
{
public:
    virtual ~QxViewCompanionInterface() {}

    // The version of the companion's protocol, QxViewCompanionInterface_version.
    virtual int protocolVersion() const = 0;

    // --- Find ---
    virtual int find(const QString &text, bool caseSensitive, bool wholeWord, bool backwards, bool wrap) = 0;
    virtual int findMatchCount() const = 0;
    virtual int findCurrentMatch() const = 0;
    virtual void setFindHighlightAll(bool highlight) = 0;
    virtual void clearFind() = 0;

    // --- Zoom ---
    virtual bool setZoom(double factor, bool textOnly) = 0;
    virtual double zoomFactor() const = 0;
    virtual bool isTextOnlyZoom() const = 0;
    virtual void setUserZoomEnabled(bool enabled) = 0;

    // --- Request rules ---
    virtual int blockHosts(const QStringList &hosts) = 0;
    virtual void unblockHosts(const QStringList &hosts) = 0;
    virtual bool blockUrl(const QString &pattern) = 0;
    virtual void unblockUrl(const QString &pattern) = 0;
    virtual bool blockResource(const QString &kind, bool blocked) = 0;
    virtual bool setRequestHeader(const QString &name, const QString &value, const QString &urlPattern) = 0;
    virtual bool removeRequestHeader(const QString &name, const QString &urlPattern) = 0;
    virtual bool redirectRequests(const QString &urlPattern, const QString &target) = 0;
    virtual void clearRequestRules() = 0;
    virtual int blockedRequestCount() const = 0;

    // --- The host's schemes ---
    virtual bool serveScheme(const QString &scheme, const QString &directory) = 0;
    virtual void unserveScheme(const QString &scheme) = 0;
    virtual bool answerSchemeRequest(int id, int status, const QString &mimeType, const QVariant &body,
                                     const QVariantMap &headers) = 0;
    // --- Reply limits and the disk cache ---
    virtual bool setReplyLimits(const QVariantMap &limits) = 0;
    virtual QVariantMap replyLimits() const = 0;
    virtual bool setDiskCacheMaximumSize(double bytes) = 0;
    virtual double diskCacheMaximumSize() const = 0;

    // --- Downloads ---
    virtual bool acceptDownload(int id, const QString &path, bool overwrite) = 0;
    virtual bool declineDownload(int id) = 0;
    virtual bool cancelDownload(int id) = 0;
    virtual int download(const QString &url, const QString &path) = 0;
    virtual void setDownloadTimeout(int milliseconds) = 0;

    // --- New windows ---
    // Shows window id in this view; made inside the opener's
    // onNewWindowRequested handler. False when refused.
    virtual bool adoptWindow(int id) = 0;
    // Loads window id's address in the view of the page that opened it.
    virtual bool openWindowHere(int id) = 0;
    virtual void refuseWindow(int id) = 0;

    // --- Permissions ---
    virtual void answerPermission(int id, bool granted) = 0;
    // How long a request waits for answerPermission before it is denied.
    virtual void setPermissionTimeout(int milliseconds) = 0;

    // --- Prompt ---
    // A string answer answers every prompt at once; a null one cancels it.
    virtual void setHookPrompt(bool isHook, const QVariant &answer) = 0;
    virtual QString getPromptMsg() const = 0;

    // --- Print to PDF ---
    virtual bool printToPdf(const QString &path, const QVariantMap &options) = 0;
    virtual void cancelPdf() = 0;
};

#define QxViewCompanionInterface_version 1
#define QxViewCompanionInterface_iid "com.morvanta.QxViewCompanionInterface/1"
Q_DECLARE_INTERFACE(QxViewCompanionInterface, QxViewCompanionInterface_iid)

#endif // QXVIEWCOMPANIONINTERFACE_H
