// SPDX-License-Identifier: MIT
#ifndef QXVIEWCOMPANION_H
#define QXVIEWCOMPANION_H

#include "QxPageFinder.h"

#include <QxViewCompanionInterface.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWebKitWidgets/QWebPage>

class QNetworkReply;
class QTimer;
class QUrl;
class QWebFrame;
class QWebPageCustom;
class QxDownload;
class QxConsoleBridge;
class QxLocalReply;
class QxNetworkAccessManager;
class QxPageZoom;
class QxPdfPrinter;
class QxWebView;
class QxWindowOpenBridge;

// The home of everything a host does with a view beyond the view's own slots
// and signals, whose set is fixed. A child of the view named "companion":
// host pages reach it as `browser.companion`, C++ hosts through the host
// kit's QxHostCompanion. It outlives the view's pages: each page the view
// installs, the first and every renewed one, is handed to attachPage, which
// carries over what the host set up.
//
// The first argument of every signal is the view, as for the view's own.
// Features keep to sections of their own, here and in the source.
class QxViewCompanion : public QObject, public QxViewCompanionInterface
{
    Q_OBJECT
    Q_INTERFACES(QxViewCompanionInterface)

public:
    explicit QxViewCompanion(QxWebView *view);
    ~QxViewCompanion() override;

    // Called by the view for each page it installs; previous is the page
    // being replaced, or null for the view's first page. A null page: the
    // view is going, and nothing of previous may reach the host any more.
    void attachPage(QWebPageCustom *page, QWebPageCustom *previous);
    // Called by the view once its network access manager is made: the
    // request rules and the host's schemes belong to it, not to a page.
    void attachNetwork(QxNetworkAccessManager *manager);

Q_SIGNALS:
    // --- Console and script errors ---
    // A message of the page's console: a console call of any frame (log,
    // info, warn, error, debug, trace, dir, dirxml, table, a failed assert)
    // with every argument as text and the caller's source and line, or what
    // the engine reports there (network, security, style sheets). level is
    // "log", "info", "warning", "error" or "debug".
    void onConsoleMessage(QObject *sender, const QString &level, const QString &text, const QString &source,
                          int line);
    // A script error nothing in the page caught.
    void onScriptError(QObject *sender, const QString &message, const QString &source, int line);

    // --- Find ---
    // After every find step: the matches counted and the current one
    // (1-based, 0 for none).
    void onFindResult(QObject *sender, const QString &text, int matches, int current);

    // --- Zoom ---
    void onZoomChanged(QObject *sender, double factor, bool textOnly);

    // --- Request rules ---
    // rule: "host NAME", "pattern PATTERN" or "resource KIND".
    void onRequestBlocked(QObject *sender, const QString &url, const QString &rule);

    // --- The host's schemes ---
    // A request of a scheme the host serves itself; answered by id.
    void onSchemeRequest(QObject *sender, int id, const QString &url, const QString &method);
    // --- Downloads ---
    // The page met content to keep rather than show (Content-Disposition:
    // attachment, or a type the view cannot show). Answered with
    // acceptDownload or declineDownload, in the handler or within the
    // time-out; size is -1 when the server did not say.
    void onDownloadRequested(QObject *sender, int id, const QString &url, const QString &fileName,
                             const QString &mimeType, qint64 size);
    // total is -1 when not known.
    void onDownloadProgress(QObject *sender, int id, qint64 received, qint64 total);
    // The whole body is in the file at path.
    void onDownloadFinished(QObject *sender, int id, const QString &path);
    // Declined, cancelled or broken off; nothing is left on disk for it.
    void onDownloadFailed(QObject *sender, int id, const QString &reason);
    // --- New windows ---
    // The page asks for a new window: window.open, a link's or a form's
    // target. The handler chooses before it returns, with the window's id:
    // another view's adoptWindow, this one's openWindowHere, or
    // refuseWindow. url is the window's first address ("about:blank" for
    // none), name its window name, features window.open's third argument.
    void onNewWindowRequested(QObject *sender, int id, const QString &url, const QString &name,
                              const QString &features);
    // The page of a window that another page opened (one adoptWindow put
    // here) called window.close().
    void onWindowCloseRequested(QObject *sender);

    // --- Permissions ---
    // A frame asks for "geolocation" or "notifications"; answered with
    // answerPermission, or denied after the time-out.
    void onPermissionRequested(QObject *sender, int id, const QString &origin, const QString &feature);
    // The page no longer waits for that answer.
    void onPermissionCanceled(QObject *sender, int id);
    // A notification the page shows, for the host to present.
    void onNotification(QObject *sender, const QString &title, const QString &body, const QString &iconUrl);

    // --- Prompt ---
    // An unhooked prompt(); e is the page's callback object, its message the
    // proposed value.
    void onPrompt(QObject *sender, QObject *e, const QString &msg, const QString &defaultValue);

    // --- Print to PDF ---
    // The pages printed so far, while the page is printed.
    void onPdfProgress(QObject *sender, int pages);
    // Every print that started ends here once: ok with the file whole at
    // path and its number of pages, or not ok with the file as it was.
    void onPdfFinished(QObject *sender, bool ok, const QString &path, int pages);

public Q_SLOTS:
    // --- The companion itself ---
    int protocolVersion() const override;

    // --- Find ---
    int find(const QString &text, bool caseSensitive = false, bool wholeWord = false, bool backwards = false,
             bool wrap = true) override;
    int findMatchCount() const override;
    int findCurrentMatch() const override;
    void setFindHighlightAll(bool highlight) override;
    void clearFind() override;

    // --- Zoom ---
    bool setZoom(double factor, bool textOnly = false) override;
    double zoomFactor() const override;
    bool isTextOnlyZoom() const override;
    void setUserZoomEnabled(bool enabled) override;

    // --- Request rules ---
    int blockHosts(const QStringList &hosts) override;
    void unblockHosts(const QStringList &hosts) override;
    bool blockUrl(const QString &pattern) override;
    void unblockUrl(const QString &pattern) override;
    bool blockResource(const QString &kind, bool blocked = true) override;
    bool setRequestHeader(const QString &name, const QString &value, const QString &urlPattern = QString()) override;
    bool removeRequestHeader(const QString &name, const QString &urlPattern = QString()) override;
    bool redirectRequests(const QString &urlPattern, const QString &target) override;
    void clearRequestRules() override;
    int blockedRequestCount() const override;

    // --- The host's schemes ---
    bool serveScheme(const QString &scheme, const QString &directory = QString()) override;
    void unserveScheme(const QString &scheme) override;
    bool answerSchemeRequest(int id, int status, const QString &mimeType, const QVariant &body,
                             const QVariantMap &headers = QVariantMap()) override;
    // --- Reply limits and the disk cache ---
    // Bounds on what the view holds of a reply's body, for the replies it
    // makes from then on: keys "documentBytes", "heldBodyBytes",
    // "inflationRatio", "inflationFloorBytes", whole numbers; a key left out
    // keeps its value. One bad key or value refuses the whole call (false).
    bool setReplyLimits(const QVariantMap &limits) override;
    // The four, and the fixed "eventBytes".
    QVariantMap replyLimits() const override;
    // The most the view's disk cache keeps, now and when it is turned on again.
    bool setDiskCacheMaximumSize(double bytes) override;
    double diskCacheMaximumSize() const override;
    // --- Downloads ---
    bool acceptDownload(int id, const QString &path, bool overwrite = false) override;
    bool declineDownload(int id) override;
    bool cancelDownload(int id) override;
    int download(const QString &url, const QString &path) override;
    void setDownloadTimeout(int milliseconds) override;

    // --- New windows ---
    bool adoptWindow(int id) override;
    bool openWindowHere(int id) override;
    void refuseWindow(int id) override;

    // --- Permissions ---
    void answerPermission(int id, bool granted) override;
    void setPermissionTimeout(int milliseconds) override;

    // --- Prompt ---
    void setHookPrompt(bool isHook, const QVariant &answer = QVariant()) override;
    QString getPromptMsg() const override;

    // --- Print to PDF ---
    bool printToPdf(const QString &path, const QVariantMap &options = QVariantMap()) override;
    void cancelPdf() override;

private:
    // --- The host's schemes ---
    void schemeRequested(QxLocalReply *reply);

    // --- Console and script errors ---
    void consoleMessage(QWebPage::MessageSource source, QWebPage::MessageLevel level, const QString &message,
                        int line, const QString &sourceId);

    // --- New windows ---
    bool listensForWindows() const;
    QWebPage *createWindow();
    QWebPageCustom *windowPage();
    // The host's choice for window id, at its first navigation (to url,
    // with a form's data or not); false: the window's page loads nothing.
    static bool chooseWindow(int id, const QUrl &url, bool hasBody);
    void windowCloseRequested();

    // --- Permissions ---
    struct Permission {
        QPointer<QWebFrame> frame;
        QWebPage::Feature feature;
        QTimer *timeOut;
    };

    void permissionRequested(QWebFrame *frame, QWebPage::Feature feature);
    void permissionCanceled(QWebFrame *frame, QWebPage::Feature feature);
    // Answers request id and forgets it; false when no such request waits.
    bool answer(int id, QWebPage::PermissionPolicy policy);
    static void deliverNotification(const QString &title, const QString &body, const QUrl &iconUrl,
                                    const QUrl &pageUrl);

    QxWebView *const m_view;
    QPointer<QWebPageCustom> m_page;
    // --- Console and script errors ---
    QxConsoleBridge *const m_console;
    QxPageFinder m_finder;
    QxPageZoom *const m_zoom;
    QPointer<QxNetworkAccessManager> m_network;
    int m_blockedRequests = 0;
    int m_lastSchemeRequest = 0;
    QHash<int, QPointer<QxLocalReply>> m_schemeRequests;

    // --- Downloads ---
    void unsupportedContent(QNetworkReply *reply);
    QxDownload *addDownload(QNetworkReply *reply, bool headersIn);
    // The download id names, or null with a log line naming the call.
    QxDownload *downloadFor(const char *call, int id, bool waiting) const;
    void endDownload(QxDownload *download, const QString &reason);
    void stopDownloads();

    QHash<int, QxDownload *> m_downloads;
    int m_lastDownloadId = 0;
    int m_downloadTimeoutMs = 30000;
    // --- New windows ---
    QxWindowOpenBridge *const m_windowOpen;
    // The view shows a window another page opened.
    bool m_openedWindow;
    // --- Permissions ---
    QHash<int, Permission> m_permissions;
    int m_permissionTimeout;
    // --- Print to PDF ---
    QxPdfPrinter *const m_pdf;
};

#endif // QXVIEWCOMPANION_H
