// SPDX-License-Identifier: MIT
#ifndef QXWEBVIEW_H
#define QXWEBVIEW_H

#include "QxLoadingOverlay.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVector>
#include <QtNetwork/QNetworkAccessManager>
#include <QtWebKit/QWebElement>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

class QIODevice;
class QNetworkReply;
class QNetworkRequest;
class QWebFrame;

class InvokeMe;
class QCustomCookieJar;
class QWebPageCustom;
class QxCallBackEvent;
class QxViewCompanion;

// The scriptable browser widget handed to host pages. Its signals and slots,
// in this order, are the protocol host pages rely on: do not add, remove or
// reorder any of them. Everything newer lives on the view's companion
// (QxViewCompanion), a child object host pages reach as `companion`.
class QxWebView : public QWebView
{
    Q_OBJECT

public:
    QxWebView();
    ~QxWebView() override;

signals:
    void onLinkClicked(QObject *sender, const QUrl &url);
    void onStatusBarMessage(QObject *sender, const QString &text);
    void onTitleChanged(QObject *sender, const QString &title);
    void onUrlChanged(QObject *sender, const QUrl &url);
    void onLoadStarted(QObject *sender);
    void onLoadProgress(QObject *sender, int progress);
    void onLoadFinished(QObject *sender, bool ok);
    void onIconChanged(QObject *sender, const QString &base64);
    void onFinished(QObject *sender, const QString &url, int statusCode, const QString &errorString);
    void onMessage(QObject *sender, const QVariant &cmd, const QVariant &message);
    void onAlert(QObject *sender, QObject *e, const QString &msg);
    void onConfirm(QObject *sender, QObject *e, const QString &msg);
    void onChooseFile(QObject *sender, QObject *e, const QString &oldFile);

private slots:
    void loadStartedEvent();
    void loadProgressEvent(int progress);
    void loadFinishedEvent(bool ok);
    void titleChangedEvent(const QString &title);
    void statusBarMessageEvent(const QString &text);
    void linkClickedEvent(const QUrl &url);
    void iconChangedEvent();
    void urlChangedEvent(const QUrl &url);
    void finished(QNetworkReply *);
    void javaScriptWindowObjectCleared();
    void featurePermissionRequested(QWebFrame *frame, QWebPage::Feature feature);
    void slAlertEvent(QWebFrame *frame, QxCallBackEvent *callback, const QString &msg);
    void slConfirmEvent(QWebFrame *frame, QxCallBackEvent *callback, const QString &msg);
    void slChooseFileEvent(QWebFrame *frame, QxCallBackEvent *callback, const QString &oldFile);

public slots:
    void clearMemory();
    QVariant eval(const QVariant &code);
    QString html(const QVariant &content = QVariant(0), const QString &url = QString());
    void autoNav(const QString &strUrl);
    void nav(const QString &strUrl);
    // Not QVariant(QString()): the host page's handlers would get null for a
    // message left out, not "".
    void postMessage(const QVariant &cmd, const QVariant &message = QVariant(QStringLiteral("")));
    void disableImage(bool disable);
    void disablePlugin(bool disable);
    void disableJavascript(bool disable);
    void disableDiskCache(bool disable);
    bool saveAsCache(const QString &url, const QString &fileName);
    void setCookiePath(const QString &cookiePath);
    void setStoragePath(const QString &storagePath);
    void setUserAgent(const QString &userAgent);
    void setHookAlert(bool isHook);
    QString getAlertMsg();
    void setHookConfirm(bool isHook);
    void setConfirmReturn(bool result, const QString &msg = QString());
    QString getConfirmMsg();
    void setHookChooseFile(bool isHook, const QString &filePath);
    QString getCookie(const QString &name = QString(), const QString &domain = QString());
    void setCookie(const QString &key, const QString &vaule, const QString &domain = QString());
    void setCookieString(const QString &cookieString, const QString &domain = QString());
    void deleteCookie(const QString &name, const QString &domain = QString());
    void clearCookie(const QString &domain = QString());
    QString screenshot(int x = 0, int y = 0, int width = 0, int height = 0);
    QString elementshot(const QString &selectorQuery, int x = 0, int y = 0, int width = 0, int height = 0);
    QString elementgrab(int x, int y);
    void noProxy();
    void httpProxy(const QString &proxyip, int port = 0);
    void socks5Proxy(const QString &hostName, int port, const QString &username, const QString &password);
    void setLoadingVisible(bool visible, const QString &path = QString(), int width = 0, int height = 0);
    void setupJsAPIObject();
    void uninstJsAPIObject();
    void insertScript(const QString &key, const QString &script);
    void removeScript(const QString &key);
    void clearScript();
    void printPreview();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The companion works on the view's page and network as its own.
    friend class QxViewCompanion;

    void modalLoopsEnded();

    void installPage(QWebPageCustom *page);
    void renewPageIfPending();
    // Shows page, made for a window another view's page opened, in place of
    // the view's own, with what the host set on the view.
    void adoptPage(QWebPageCustom *page);
    static void copyPageSettings(QWebPage *from, QWebPage *to);
    // The page goes once nothing of it runs any more.
    void retirePage(QWebPageCustom *old);
    void connectNetwork();
    // Takes a navigation of the main frame into a new page while the storage
    // has moved since the page was made; false leaves it to the page.
    bool moveNavigation(const QNetworkRequest &request, QWebPage::NavigationType type);
    // Offered every request of the view before it is sent: takes the
    // document of a navigation that moveNavigation left to the page, to load
    // it in a new page.
    bool takeRequest(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QIODevice *outgoingData);
    // The location rule, and the refusals of nav and autoNav (call names
    // which one, for the log).
    QString resolveUrl(const char *call, const QString &location) const;
    void injectIntoMainFrame();

    // Always m_page->mainFrame(), set with each page: one of the view's
    // named fields, which the rest of the view's design refers to.
    QWebFrame *m_mainFrame;
    QWebPageCustom *m_page;
    QNetworkAccessManager *m_networkManager;
    QCustomCookieJar *m_cookieJar;
    QxLoadingOverlay m_loadingOverlay;
    QPointer<InvokeMe> m_invokeMe;
    // Constants, set once by the constructor, kept as the named fields of the
    // view's design: the script object's name, its removal, the first location.
    QString m_jsObjectName;
    QString m_uninstScript;
    QString m_initialUrl;
    QWebElement m_clickedElement;
    // Guarded: a child frame goes away with its document.
    QPointer<QWebFrame> m_clickedFrame;
    bool m_deletePending;
    bool m_pageRenewPending;
    // Where the page's local storage went when the page was made.
    QString m_pageLocalStoragePath;
    // A navigation of the main frame that the page goes on with while the
    // network is to hand its document over to a new page.
    struct HandOver {
        QPointer<QWebFrame> frame;
        QUrl url;
        // The page has told the host the load started.
        bool announced = false;
    };
    HandOver m_handOver;
    // The page left behind told the host of the load that its successor makes.
    bool m_loadAnnounced;
    unsigned m_loadStarts;
    QxViewCompanion *m_companion;
    // The view's connections to itself, QWebView's signals to the relays.
    QVector<QMetaObject::Connection> m_relays;
};

#endif // QXWEBVIEW_H
