// SPDX-License-Identifier: MIT
#ifndef QXHOSTCOMPANION_H
#define QXHOSTCOMPANION_H

#include "qxwebkithost_export.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>

class QxHostCompanionPrivate;

// A C++ host's typed handle on an embedded view's companion: the calls and
// signals that host pages reach as `browser.companion`. Each signal of the
// companion is relayed as the signal of the same name here, with the view as
// its first argument. Made for a view the host kit's factory created; it
// does not own the view, and once the view is gone isValid() is false and
// every call does nothing but leave a line in the log.
class QXWEBKITHOST_EXPORT QxHostCompanion : public QObject
{
    Q_OBJECT

public:
    explicit QxHostCompanion(QObject *view, QObject *parent = nullptr);
    ~QxHostCompanion() override;

    // False for an object that is no view of this library, or once the view
    // is gone.
    bool isValid() const;
    QObject *view() const;

    // --- Find ---
    int find(const QString &text, bool caseSensitive = false, bool wholeWord = false, bool backwards = false,
             bool wrap = true);
    int findMatchCount() const;
    int findCurrentMatch() const;
    void setFindHighlightAll(bool highlight);
    void clearFind();

    // --- Zoom ---
    bool setZoom(double factor, bool textOnly = false);
    double zoomFactor() const;
    bool isTextOnlyZoom() const;
    void setUserZoomEnabled(bool enabled);

    // --- Request rules ---
    int blockHosts(const QStringList &hosts);
    void unblockHosts(const QStringList &hosts);
    bool blockUrl(const QString &pattern);
    void unblockUrl(const QString &pattern);
    bool blockResource(const QString &kind, bool blocked = true);
    bool setRequestHeader(const QString &name, const QString &value, const QString &urlPattern = QString());
    bool removeRequestHeader(const QString &name, const QString &urlPattern = QString());
    bool redirectRequests(const QString &urlPattern, const QString &target);
    void clearRequestRules();
    int blockedRequestCount() const;

    // --- The host's schemes ---
    bool serveScheme(const QString &scheme, const QString &directory = QString());
    void unserveScheme(const QString &scheme);
    bool answerSchemeRequest(int id, int status, const QString &mimeType, const QByteArray &body,
                             const QVariantMap &headers = QVariantMap());
    // --- Reply limits and the disk cache ---
    bool setReplyLimits(const QVariantMap &limits);
    QVariantMap replyLimits() const;
    bool setDiskCacheMaximumSize(double bytes);
    double diskCacheMaximumSize() const;

    // --- Downloads ---
    bool acceptDownload(int id, const QString &path, bool overwrite = false);
    bool declineDownload(int id);
    bool cancelDownload(int id);
    int download(const QString &url, const QString &path);
    void setDownloadTimeout(int milliseconds);

    // --- New windows ---
    bool adoptWindow(int id);
    bool openWindowHere(int id);
    void refuseWindow(int id);

    // --- Permissions ---
    void answerPermission(int id, bool granted);
    void setPermissionTimeout(int milliseconds);

    // --- Prompt ---
    void setHookPrompt(bool isHook, const QVariant &answer = QVariant());
    QString getPromptMsg() const;

    // --- Print to PDF ---
    bool printToPdf(const QString &path, const QVariantMap &options = QVariantMap());
    void cancelPdf();

Q_SIGNALS:
    // --- Console and script errors ---
    void onConsoleMessage(QObject *sender, const QString &level, const QString &text, const QString &source,
                          int line);
    void onScriptError(QObject *sender, const QString &message, const QString &source, int line);

    // --- Find ---
    void onFindResult(QObject *sender, const QString &text, int matches, int current);

    // --- Zoom ---
    void onZoomChanged(QObject *sender, double factor, bool textOnly);

    // --- Request rules ---
    void onRequestBlocked(QObject *sender, const QString &url, const QString &rule);

    // --- The host's schemes ---
    void onSchemeRequest(QObject *sender, int id, const QString &url, const QString &method);

    // --- Downloads ---
    void onDownloadRequested(QObject *sender, int id, const QString &url, const QString &fileName,
                             const QString &mimeType, qint64 size);
    void onDownloadProgress(QObject *sender, int id, qint64 received, qint64 total);
    void onDownloadFinished(QObject *sender, int id, const QString &path);
    void onDownloadFailed(QObject *sender, int id, const QString &reason);

    // --- New windows ---
    void onNewWindowRequested(QObject *sender, int id, const QString &url, const QString &name,
                              const QString &features);
    void onWindowCloseRequested(QObject *sender);

    // --- Permissions ---
    void onPermissionRequested(QObject *sender, int id, const QString &origin, const QString &feature);
    void onPermissionCanceled(QObject *sender, int id);
    void onNotification(QObject *sender, const QString &title, const QString &body, const QString &iconUrl);

    // --- Prompt ---
    void onPrompt(QObject *sender, QObject *e, const QString &msg, const QString &defaultValue);

    // --- Print to PDF ---
    void onPdfProgress(QObject *sender, int pages);
    void onPdfFinished(QObject *sender, bool ok, const QString &path, int pages);

private:
    // Every field lives behind it: adding one leaves the size hosts were built with.
    const std::unique_ptr<QxHostCompanionPrivate> d;
};

#endif // QXHOSTCOMPANION_H
