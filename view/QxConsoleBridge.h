// SPDX-License-Identifier: MIT
#ifndef QXCONSOLEBRIDGE_H
#define QXCONSOLEBRIDGE_H

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWebFrame;
class QWebPage;

// Carries a page's console calls to the host whole. QtWebKit reports only
// the first argument of console.log and no source or line, so every frame's
// console methods are wrapped, as the frame's window object is made, to hand
// this object every argument as text and the caller's place.
class QxConsoleBridge : public QObject
{
    Q_OBJECT

public:
    // listened: whether the host hears console messages now; a document
    // made while nobody does is left as it is.
    QxConsoleBridge(std::function<bool()> listened, QObject *parent);

    // Wraps the console of every frame of page from its next document on;
    // null: no page's console is wrapped any more.
    void attach(QWebPage *page);

    // What the wrapped console methods call; not for hosts.
    Q_INVOKABLE void say(const QString &level, const QString &text, const QString &source, int line);

Q_SIGNALS:
    void message(const QString &level, const QString &text, const QString &source, int line);

private:
    void watchFrame(QWebFrame *frame);
    void wrapConsole(QWebFrame *frame);

    const std::function<bool()> m_listened;
    QPointer<QWebPage> m_page;
};

#endif // QXCONSOLEBRIDGE_H
