// SPDX-License-Identifier: MIT
#include "QxHostView.h"

#include "QxHostInspector.h"
#include "QxHostLogging.h"
#include "QxHostPluginFactory.h"
#include "QxRemoteInspectorGuard.h"

#include <QtCore/QCoreApplication>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebInspector>
#include <QtWebKitWidgets/QWebPage>
#include <QtWidgets/QApplication>

class QxHostViewPrivate
{
public:
    QxHostViewPrivate(QxHostView *view, const QString &pluginDirectory)
        : q(view)
        , factory(new QxHostPluginFactory(pluginDirectory, view))
    {
    }

    void inspect(QObject *object);

    QxHostView *const q;
    // The inspectors are children of the view (QxHostInspector), one of them
    // the host page's.
    QxHostPluginFactory *const factory;
};

void QxHostViewPrivate::inspect(QObject *object)
{
    // Other kinds of plug-in objects have no page to inspect.
    if (QWebView *view = qobject_cast<QWebView *>(object))
        new QxHostInspector(view, q);
}

namespace {

// A fault of QtWebKit's Qt bridge (an object of it freed during a signal
// handler that runs inside a slot call, read when the call returns) crashed a
// host that took large screenshots in one run of three; with full collections
// only it never did. The engine reads this once, when the process's first
// page is made, so it is set as the host kit loads; a host that sets the
// variable itself keeps its value.
void useFullCollections()
{
    if (!qEnvironmentVariableIsSet("JSC_useGenerationalGC"))
        qputenv("JSC_useGenerationalGC", "false");
}
Q_CONSTRUCTOR_FUNCTION(useFullCollections)

} // namespace

QxHostView::QxHostView(QWidget *parent)
    : QxHostView(QxHostPluginFactory::defaultPluginDirectory(), parent)
{
}

QxHostView::QxHostView(const QString &pluginDirectory, QWidget *parent)
    : QWebView(parent)
    , d(new QxHostViewPrivate(this, pluginDirectory))
{
    // Both are needed for <object> elements to reach the plug-in factory.
    settings()->setAttribute(QWebSettings::PluginsEnabled, true);
    settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    page()->setPluginFactory(d->factory);
    QxRemoteInspectorGuard::guard(this, "the host page");
    // The old document, and the views it embeds, go when the new one commits.
    connect(page()->mainFrame(), &QWebFrame::loadStarted, this, qOverload<>(&QxHostView::releaseEmbeddedFocus));
    connect(d->factory, &QxHostPluginFactory::objectCreated, this, [this](QObject *object) {
        if (isInspectorEnabled())
            d->inspect(object);
    });
}

QxHostView::~QxHostView()
{
    releaseEmbeddedFocus();
    // While this is still a whole view: they put back what they changed on it.
    setInspectorEnabled(false);
}

QxHostPluginFactory *QxHostView::pluginFactory() const
{
    return d->factory;
}

QVariant QxHostView::evaluateJavaScript(const QString &script)
{
    return page()->mainFrame()->evaluateJavaScript(script);
}

void QxHostView::releaseEmbeddedFocus()
{
    releaseEmbeddedFocus(this);
}

void QxHostView::releaseEmbeddedFocus(QWidget *hostView)
{
    QWidget *focused = QApplication::focusWidget();
    if (focused && hostView && hostView->isAncestorOf(focused))
        focused->clearFocus();
}

bool QxHostView::isInspectorEnabled() const
{
    const QList<QxHostInspector *> inspectors = findChildren<QxHostInspector *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QxHostInspector *inspector : inspectors) {
        if (inspector->view() == this)
            return true;
    }
    return false;
}

void QxHostView::setInspectorEnabled(bool enabled)
{
    if (enabled == isInspectorEnabled())
        return;
    if (!enabled) {
        // Every inspector leaves its page before the first is deleted:
        // QtWebKit may crash deleting one while another is still attached.
        const QList<QxHostInspector *> inspectors = findChildren<QxHostInspector *>(QString(), Qt::FindDirectChildrenOnly);
        for (QxHostInspector *inspector : inspectors)
            inspector->detach();
        // Leaving a page queues work of QtWebKit's that needs the page; it
        // runs now, as the pages may go as soon as this returns (the host
        // view's teardown).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        qDeleteAll(inspectors);
        qDeleteAll(findChildren<QWebInspector *>(QxHostInspector::retiredName(), Qt::FindDirectChildrenOnly));
        return;
    }
    d->inspect(this);
    const QList<QObject *> created = d->factory->createdObjects();
    for (QObject *object : created)
        d->inspect(object);
}

QWebInspector *QxHostView::showInspector(QObject *view)
{
    if (!isInspectorEnabled()) {
        qCWarning(lcHost, "showInspector: the inspector is off (call setInspectorEnabled(true) first)");
        return nullptr;
    }
    QObject *wanted = view ? view : this;
    const QList<QxHostInspector *> inspectors = findChildren<QxHostInspector *>(QString(), Qt::FindDirectChildrenOnly);
    for (QxHostInspector *inspector : inspectors) {
        if (inspector->view() == wanted)
            return inspector->show();
    }
    qCWarning(lcHost, "showInspector: %s is not a view of this host (the host page, or a view its factory made)",
              wanted->metaObject()->className());
    return nullptr;
}
