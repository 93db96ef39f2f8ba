// SPDX-License-Identifier: MIT
#ifndef INVOKEME_H
#define INVOKEME_H

#include <QtCore/QObject>
#include <QtCore/QVariant>

class QxWebView;

// Placed as "InvokeMe" on the window object of every main-frame document;
// whatever a document posts reaches the host page as the view's onMessage.
class InvokeMe : public QObject
{
    Q_OBJECT

public:
    explicit InvokeMe(QxWebView *view, QObject *parent = nullptr);

public slots:
    // An empty string, not a null one, which the host page would get as null.
    void postMessage(const QVariant &cmd, const QVariant &message = QVariant(QStringLiteral("")));

private:
    // The view that made this and deletes it before it goes.
    QxWebView *const m_view;
};

#endif // INVOKEME_H
