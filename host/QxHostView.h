// SPDX-License-Identifier: MIT
#ifndef QXHOSTVIEW_H
#define QXHOSTVIEW_H

#include "qxwebkithost_export.h"

#include <QtWebKitWidgets/QWebView>

class QxHostPluginFactory;

// A host window's web view, ready to embed QxWebView: plug-ins and JavaScript
// are on, a QxHostPluginFactory over the plug-in directory serves the pages'
// <object type="application/x-morvanta-webkit"> elements, and the embedded
// views' keyboard focus is released before the host document goes away.
class QXWEBKITHOST_EXPORT QxHostView : public QWebView
{
    Q_OBJECT

public:
    // Loads the plug-ins of QxHostPluginFactory::defaultPluginDirectory().
    explicit QxHostView(QWidget *parent = nullptr);
    QxHostView(const QString &pluginDirectory, QWidget *parent = nullptr);
    ~QxHostView() override;

    QxHostPluginFactory *pluginFactory() const { return m_factory; }

    // Evaluates script in the host page's main frame.
    QVariant evaluateJavaScript(const QString &script);

    // Drops the keyboard focus of any embedded widget. Done before every new
    // host document and at teardown; call it yourself before removing an
    // embedded view by other means (replacing the page, say).
    void releaseEmbeddedFocus();

private:
    QxHostPluginFactory *m_factory;
};

#endif // QXHOSTVIEW_H
