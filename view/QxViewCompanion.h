// SPDX-License-Identifier: MIT
#ifndef QXVIEWCOMPANION_H
#define QXVIEWCOMPANION_H

#include <QxViewCompanionInterface.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWebKitWidgets/QWebPage>

class QTimer;
class QUrl;
class QWebFrame;
class QWebPageCustom;
class QxConsoleBridge;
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

public Q_SLOTS:
    // --- The companion itself ---
    int protocolVersion() const override;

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

private:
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
    // --- New windows ---
    QxWindowOpenBridge *const m_windowOpen;
    // The view shows a window another page opened.
    bool m_openedWindow;
    // --- Permissions ---
    QHash<int, Permission> m_permissions;
    int m_permissionTimeout;
};

#endif // QXVIEWCOMPANION_H
