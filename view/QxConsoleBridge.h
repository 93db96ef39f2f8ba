// SPDX-License-Identifier: MIT
#ifndef QXCONSOLEBRIDGE_H
#define QXCONSOLEBRIDGE_H

#include "QxFrameScriptBridge.h"

// Carries a page's console calls to the host whole. QtWebKit reports only
// the first argument of console.log and no source or line, so every frame's
// console methods are wrapped, as the frame's window object is made, to hand
// this object every argument as text and the caller's place.
class QxConsoleBridge : public QxFrameScriptBridge
{
    Q_OBJECT

public:
    // listened: whether the host hears console messages now; a document
    // made while nobody does is left as it is.
    QxConsoleBridge(std::function<bool()> listened, QObject *parent);

    // What the wrapped console methods call; not for hosts.
    Q_INVOKABLE void say(const QString &level, const QString &text, const QString &source, int line);

Q_SIGNALS:
    void message(const QString &level, const QString &text, const QString &source, int line);
};

#endif // QXCONSOLEBRIDGE_H
