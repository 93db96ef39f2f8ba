// SPDX-License-Identifier: MIT
#include "QxHostView.h"

#include "QxHostPluginFactory.h"

#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

QxHostView::QxHostView(QWidget *parent)
    : QxHostView(QxHostPluginFactory::defaultPluginDirectory(), parent)
{
}

QxHostView::QxHostView(const QString &pluginDirectory, QWidget *parent)
    : QWebView(parent)
    , m_factory(new QxHostPluginFactory(pluginDirectory, this))
{
    // Both are needed for <object> elements to reach the plug-in factory.
    settings()->setAttribute(QWebSettings::PluginsEnabled, true);
    settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    page()->setPluginFactory(m_factory);
    // The old document, and the views it embeds, go when the new one commits.
    connect(page()->mainFrame(), &QWebFrame::loadStarted, this, &QxHostView::releaseEmbeddedFocus);
}

QxHostView::~QxHostView()
{
    releaseEmbeddedFocus();
}

QVariant QxHostView::evaluateJavaScript(const QString &script)
{
    return page()->mainFrame()->evaluateJavaScript(script);
}

void QxHostView::releaseEmbeddedFocus()
{
    QxHostPluginFactory::releaseEmbeddedFocus(this);
}
