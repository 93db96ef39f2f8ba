#ifndef QWEBPAGECUSTOM_H
#define QWEBPAGECUSTOM_H

#include <QtCore/QMap>
#include <QtWebKitWidgets/QWebPage>

class QxCallBackEvent;

class QWebPageCustom : public QWebPage
{
    Q_OBJECT

public:
    explicit QWebPageCustom(QObject *parent);
    ~QWebPageCustom() override;

    void setUserAgent(const QString &userAgent);
    void setHookAlert(bool isHook);
    QString getAlertMsg() const;
    void setHookConfirm(bool isHook);
    void setConfirmReturn(bool result, const QString &msg);
    QString getConfirmMsg() const;
    void setHookChooseFile(bool isHook, const QString &filePath);
    void insertScript(const QString &key, const QString &script);
    void removeScript(const QString &key);
    void clearScript();

    void systemAlert(QWebFrame *frame, const QString &text);
    bool systemConfirm(QWebFrame *frame, const QString &text);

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
    QString userAgentForUrl(const QUrl &url) const override;

private:
    QString m_userAgent;
    bool m_hookAlert;
    QString m_alertMsg;
    bool m_hookConfirm;
    bool m_confirmReturn;
    QString m_confirmReturnMsg;
    QString m_confirmMsg;
    bool m_hookChooseFile;
    QString m_chooseFilePath;
    QMap<QString, QString> m_scripts;
    QxCallBackEvent *m_callback;
};

#endif // QWEBPAGECUSTOM_H
