// SPDX-License-Identifier: MIT
#ifndef QXWINDOWOPENBRIDGE_H
#define QXWINDOWOPENBRIDGE_H

#include "QxFrameScriptBridge.h"

#include <QtCore/QString>

// Tells the window features a page's window.open asks for. The engine hands
// the page's createWindow no more than the window's type; the address and
// the name come with the new window's first navigation, the features text
// with nothing. So every frame's window.open is wrapped, as the frame's
// window object is made, to hand this object the text while the call runs.
class QxWindowOpenBridge : public QxFrameScriptBridge
{
    Q_OBJECT

public:
    // listened: whether the host hears of new windows now; a document made
    // while nobody does is left as it is.
    QxWindowOpenBridge(std::function<bool()> listened, QObject *parent);

    // The features text of the window.open running now, or empty.
    QString features() const;

    // What the wrapped window.open calls; not for hosts.
    Q_INVOKABLE void opening(const QString &features);
    Q_INVOKABLE void opened();

private:
    void pageAttached() override { m_features.clear(); }

    QString m_features;
};

#endif // QXWINDOWOPENBRIDGE_H
