// SPDX-License-Identifier: MIT
#ifndef QXCALLBACKEVENT_H
#define QXCALLBACKEVENT_H

#include <QtCore/QObject>
#include <QtCore/QString>

// The one object through which a host handler answers the page's alert,
// confirm and file-choose dialogs. Its values persist from one dialog to the
// next until the host sets them again.
class QxCallBackEvent : public QObject
{
    Q_OBJECT

public:
    explicit QxCallBackEvent(QObject *parent = nullptr);

public slots:
    void exit(bool isExit);
    void system(bool isSystem);
    void message(const QString &msg);
    void retBool(bool _retBool);

private:
    friend class QWebPageCustom;

    bool m_isExit;
    bool m_isSystem;
    QString m_message;
    bool m_retBool;
};

#endif // QXCALLBACKEVENT_H
