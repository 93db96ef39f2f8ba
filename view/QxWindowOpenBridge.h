// SPDX-License-Identifier: MIT
#ifndef QXWINDOWOPENBRIDGE_H
#define QXWINDOWOPENBRIDGE_H

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWebFrame;
class QWebPage;

// Tells the window features a page's window.open asks for. The engine hands
// the page's createWindow no more than the window's type; the address and
// the name come with the new window's first navigation, the features text
// with nothing. So every frame's window.open is wrapped, as the frame's
// window object is made, to hand this object the text while the call runs.
class QxWindowOpenBridge : public QObject
{
    Q_OBJECT

public:
    // listened: whether the host hears of new windows now; a document made
    // while nobody does is left as it is.
    QxWindowOpenBridge(std::function<bool()> listened, QObject *parent);

    // Wraps window.open in every frame of page from its next document on;
    // null: no page's any more.
    void attach(QWebPage *page);
    // The features text of the window.open running now, or empty.
    QString features() const;

    // What the wrapped window.open calls; not for hosts.
    Q_INVOKABLE void opening(const QString &features);
    Q_INVOKABLE void opened();

private:
    void watchFrame(QWebFrame *frame);
    void wrapOpen(QWebFrame *frame);

    const std::function<bool()> m_listened;
    QPointer<QWebPage> m_page;
    QString m_features;
};

#endif // QXWINDOWOPENBRIDGE_H
