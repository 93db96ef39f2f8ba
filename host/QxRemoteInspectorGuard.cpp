// SPDX-License-Identifier: MIT
#include "QxRemoteInspectorGuard.h"

#include "QxHostLogging.h"

#include <QxLogging.h>

#include <QtCore/QEvent>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

namespace {

const char serverPortProperty[] = "_q_webInspectorServerPort";

} // namespace

void QxRemoteInspectorGuard::guard(QWebView *view, const char *what)
{
    if (view && !view->findChild<QxRemoteInspectorGuard *>(QString(), Qt::FindDirectChildrenOnly))
        new QxRemoteInspectorGuard(view, what);
}

QxRemoteInspectorGuard::QxRemoteInspectorGuard(QWebView *view, const char *what)
    : QObject(view)
    , m_what(what)
{
    view->installEventFilter(this);
    view->page()->installEventFilter(this);
}

bool QxRemoteInspectorGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        // A page is not yet one when it is added: its children are all
        // watched, at the cost of a filter that looks at one kind of event.
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child != this)
                child->installEventFilter(this);
        }
        return false;
    }
    if (event->type() != QEvent::DynamicPropertyChange
        || static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() != serverPortProperty)
        return false;
    // Taking it away starts nothing in QtWebKit (and is what a refusal does).
    const QVariant port = watched->property(serverPortProperty);
    if (!port.isValid())
        return false;
    const QString shown = QxLogging::quoted(port.toString());
    if (qEnvironmentVariableIsEmpty("QXWEBKIT_NO_REMOTE_INSPECTOR")) {
        qCWarning(lcHost, "%s(%s) on %s: QtWebKit's remote inspector listens on every address, takes any connection "
                          "with no credentials and no Origin check, and runs script in every page of the process, the "
                          "host page too: any local web page or browser can reach it. Never leave it on while a view "
                          "shows content the host does not trust; showInspector is the local inspector",
                  serverPortProperty, qUtf8Printable(shown), m_what);
        return false;
    }
    qCWarning(lcHost, "%s(%s) on %s: refused, QXWEBKIT_NO_REMOTE_INSPECTOR is set; no remote inspector is started",
              serverPortProperty, qUtf8Printable(shown), m_what);
    watched->setProperty(serverPortProperty, QVariant());
    return true;
}
