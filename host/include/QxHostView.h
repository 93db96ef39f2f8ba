// SPDX-License-Identifier: MIT
#ifndef QXHOSTVIEW_H
#define QXHOSTVIEW_H

#include "qxwebkithost_export.h"

#include <QtWebKitWidgets/QWebView>

#include <memory>

class QWebInspector;
class QxHostPluginFactory;
class QxHostViewPrivate;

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

    QxHostPluginFactory *pluginFactory() const;

    // Evaluates script in the host page's main frame.
    QVariant evaluateJavaScript(const QString &script);

    // Drops the keyboard focus of any embedded widget. Done before every new
    // host document and at teardown; call it yourself before removing an
    // embedded view by other means (replacing the page, say).
    void releaseEmbeddedFocus();
    // The same for a host's own QWebView with a QxHostPluginFactory: call it
    // before the view's page is replaced or the view is destroyed. QtWebKit
    // hides the embedded widgets while it tears the host document down; Qt
    // then hands the focus of a hidden one to the host view, whose page
    // QtWebKit is still destroying, and QtWebKit may crash there.
    static void releaseEmbeddedFocus(QWidget *hostView);

    // The Web Inspector for the host page and every view it embeds, now and
    // later: developer extras on their pages and "Inspect" in their context
    // menus (an embedded view gets the standard menu, whatever policy it
    // set, until the inspector is off again). Off by default.
    void setInspectorEnabled(bool enabled);
    bool isInspectorEnabled() const;
    // Shows the inspector of view (an embedded view from pluginFactory(), or
    // null for the host page): docked at the bottom of this view's
    // QMainWindow when it lies in one, else in a window of its own. Null,
    // with a warning in the log, while the inspector is off or for an object
    // that is no view of this host.
    QWebInspector *showInspector(QObject *view = nullptr);

private:
    // Every field lives behind it: adding one leaves the size hosts were built with.
    const std::unique_ptr<QxHostViewPrivate> d;
};

#endif // QXHOSTVIEW_H
