// SPDX-License-Identifier: MIT
#include "QxWindowOpenBridge.h"

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

namespace {

// The bridge is on the window object only while this runs: the wrapper keeps
// it in its closure and removes the global.
const char bridgeName[] = "__qxWindowOpenBridge";

const char wrapper[] = R"JS((function (bridge) {
    var open = window.open;
    if (!bridge || typeof open !== 'function')
        return;
    window.open = function (url, name, features) {
        try { bridge.opening(features === undefined || features === null ? '' : String(features)); } catch (e) {}
        try {
            return open.apply(this, arguments);
        } finally {
            try { bridge.opened(); } catch (e) {}
        }
    };
})(window.__qxWindowOpenBridge);
delete window.__qxWindowOpenBridge;)JS";

} // namespace

QxWindowOpenBridge::QxWindowOpenBridge(std::function<bool()> listened, QObject *parent)
    : QObject(parent)
    , m_listened(std::move(listened))
{
}

void QxWindowOpenBridge::attach(QWebPage *page)
{
    if (m_page)
        m_page->disconnect(this);
    m_page = page;
    m_features.clear();
    if (!page)
        return;
    watchFrame(page->mainFrame());
    connect(page, &QWebPage::frameCreated, this, &QxWindowOpenBridge::watchFrame);
}

QString QxWindowOpenBridge::features() const
{
    return m_features;
}

void QxWindowOpenBridge::opening(const QString &features)
{
    m_features = features;
}

void QxWindowOpenBridge::opened()
{
    m_features.clear();
}

void QxWindowOpenBridge::watchFrame(QWebFrame *frame)
{
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, [this, frame] { wrapOpen(frame); });
}

void QxWindowOpenBridge::wrapOpen(QWebFrame *frame)
{
    if (frame->page() != m_page || !m_listened())
        return;
    frame->addToJavaScriptWindowObject(QString::fromLatin1(bridgeName), this, QWebFrame::QtOwnership);
    frame->evaluateJavaScript(QString::fromLatin1(wrapper));
}
