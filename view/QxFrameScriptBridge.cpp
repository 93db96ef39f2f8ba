// SPDX-License-Identifier: MIT
#include "QxFrameScriptBridge.h"

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

QxFrameScriptBridge::QxFrameScriptBridge(const char *name, const char *script, std::function<bool()> listened,
                                         QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_script(script)
    , m_listened(std::move(listened))
{
}

void QxFrameScriptBridge::attach(QWebPage *page)
{
    if (m_page)
        m_page->disconnect(this);
    m_page = page;
    pageAttached();
    if (!page)
        return;
    watchFrame(page->mainFrame());
    connect(page, &QWebPage::frameCreated, this, &QxFrameScriptBridge::watchFrame);
}

void QxFrameScriptBridge::watchFrame(QWebFrame *frame)
{
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, [this, frame] { install(frame); });
}

void QxFrameScriptBridge::install(QWebFrame *frame)
{
    if (frame->page() != m_page || !m_listened())
        return;
    frame->addToJavaScriptWindowObject(QString::fromLatin1(m_name), this, QWebFrame::QtOwnership);
    frame->evaluateJavaScript(QString::fromLatin1(m_script));
}
