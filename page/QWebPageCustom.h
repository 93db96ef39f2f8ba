// SPDX-License-Identifier: MIT
#ifndef QWEBPAGECUSTOM_H
#define QWEBPAGECUSTOM_H

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWebKitWidgets/QWebPage>
#include <QtWidgets/QMessageBox>

#include <functional>

class QDialog;
class QxCallBackEvent;

class QWebPageCustom : public QWebPage
{
    Q_OBJECT

public:
    explicit QWebPageCustom(QObject *parent);
    ~QWebPageCustom() override;

    // Takes over everything the host set on other (user agent, hooks,
    // injected scripts) and the values of its callback object, which persist.
    void takeStateFrom(QWebPageCustom *other);

    void setUserAgent(const QString &userAgent);
    // Public for the requests the view makes itself (a host's download).
    QString userAgentForUrl(const QUrl &url) const override;
    // The user agent the host set, empty for the engine's own.
    QString userAgent() const;
    void setHookAlert(bool isHook);
    QString getAlertMsg() const;
    void setHookConfirm(bool isHook);
    void setConfirmReturn(bool result, const QString &msg);
    QString getConfirmMsg() const;
    void setHookChooseFile(bool isHook, const QString &filePath);
    // A hooked prompt is answered at once with answer, a string; any other
    // answer (null) cancels it.
    void setHookPrompt(bool isHook, const QVariant &answer);
    QString getPromptMsg() const;
    void insertScript(const QString &key, const QString &script);
    void removeScript(const QString &key);
    void clearScript();
    // Runs the injected scripts in frame, in the order of their keys.
    void runInjectedScripts(QWebFrame *frame);

    void systemAlert(QWebFrame *frame, const QString &text);
    bool systemConfirm(QWebFrame *frame, const QString &text);

    // Runs dialog, owned by the view, modally and deletes it; Rejected when
    // the dialog went away or the page is torn down meanwhile.
    int execModal(QDialog *dialog);
    // True while a dialog of the page runs, or a host handler of one.
    bool isInModalLoop() const;
    // The view is going away while isInModalLoop(): the open dialogs are
    // rejected, and any further dialog is answered at once as if rejected.
    void tearDown();
    // Called when the last dialog or handler running for the page has
    // returned. Not a signal: the page's signals are the three below.
    void setModalLoopsEndedHandler(std::function<void()> handler);
    // Offered every navigation of the main frame that the page would take;
    // one the handler takes over (it returns true) the page does not take.
    void setMainFrameNavigationHandler(std::function<bool(const QNetworkRequest &, NavigationType)> handler);
    // True when frame is still part of the page's frame tree: a frame whose
    // document went away may outlive its place in the tree.
    bool hasFrame(const QWebFrame *frame) const;

    // An unhooked prompt is offered to the handler with the callback object
    // (its message set to the proposed value); the handler returns whether
    // the host was asked, and only then are the callback's flags read.
    void setPromptHandler(std::function<bool(QxCallBackEvent *, const QString &msg, const QString &defaultValue)> handler);
    // A navigation into a window yet to be made (a link's or a form's
    // target): true lets the engine ask createWindow for it, false leaves it
    // to the page's own rule.
    void setNewWindowRequestHandler(std::function<bool(const QNetworkRequest &, NavigationType)> handler);
    // Makes the page for a new window, or none.
    void setCreateWindowHandler(std::function<QWebPage *(WebWindowType)> handler);
    // Offered the first navigation of the main frame, once; false refuses it.
    void setFirstNavigationHandler(std::function<bool(const QNetworkRequest &)> handler);

signals:
    void onAlert(QWebFrame *frame, QxCallBackEvent *callback, const QString &msg);
    void onConfirm(QWebFrame *frame, QxCallBackEvent *callback, const QString &msg);
    void onChooseFile(QWebFrame *frame, QxCallBackEvent *callback, const QString &oldFile);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                 NavigationType type) override;
    QString chooseFile(QWebFrame *frame, const QString &suggestedFile) override;
    void javaScriptAlert(QWebFrame *frame, const QString &msg) override;
    bool javaScriptConfirm(QWebFrame *frame, const QString &msg) override;
    bool javaScriptPrompt(QWebFrame *frame, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    QWebPage *createWindow(WebWindowType type) override;
    bool extension(Extension extension, const ExtensionOption *option = nullptr,
                   ExtensionReturn *output = nullptr) override;

private:
    class ModalScope;

    int execBox(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons);
    QString systemChooseFile(const QString &suggestedFile);
    bool systemPrompt(QWebFrame *frame, const QString &msg, const QString &defaultValue, QString *result);

    QString m_userAgent;
    bool m_hookAlert;
    QString m_alertMsg;
    bool m_hookConfirm;
    bool m_confirmReturn;
    QString m_confirmReturnMsg;
    QString m_confirmMsg;
    bool m_hookChooseFile;
    QString m_chooseFilePath;
    bool m_hookPrompt;
    QVariant m_promptAnswer;
    QString m_promptMsg;
    QMap<QString, QString> m_scripts;
    QxCallBackEvent *m_callback;
    int m_modalDepth;
    bool m_tornDown;
    QList<QPointer<QDialog>> m_openDialogs;
    std::function<void()> m_modalLoopsEnded;
    std::function<bool(const QNetworkRequest &, NavigationType)> m_mainFrameNavigation;
    std::function<bool(QxCallBackEvent *, const QString &, const QString &)> m_promptHandler;
    std::function<bool(const QNetworkRequest &, NavigationType)> m_newWindowRequest;
    std::function<QWebPage *(WebWindowType)> m_createWindow;
    std::function<bool(const QNetworkRequest &)> m_firstNavigation;
};

#endif // QWEBPAGECUSTOM_H
