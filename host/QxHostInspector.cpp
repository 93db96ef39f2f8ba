// SPDX-License-Identifier: MIT
#include "QxHostInspector.h"

#include <QxLogging.h>

#include <QtCore/QUrl>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebInspector>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QAction>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMainWindow>

QxHostInspector::QxHostInspector(QWebView *view, QWidget *hostView)
    : QObject(hostView)
    , m_view(view)
    , m_hostView(hostView)
    , m_contextMenuPolicy(view->contextMenuPolicy())
    , m_inspector(new QWebInspector)
{
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    dockInHostWindow();
    attach();
    // A view may move to a new page (an embedded view does when its storage
    // moves); the new page's first load starts before anything can be
    // inspected in it.
    connect(view, &QWebView::loadStarted, this, &QxHostInspector::attach);
    connect(view, &QWebView::urlChanged, this, &QxHostInspector::showTitle);
    connect(view, &QObject::destroyed, this, &QObject::deleteLater);
}

QxHostInspector::~QxHostInspector()
{
    detach();
    if (m_view) {
        m_view->setContextMenuPolicy(Qt::ContextMenuPolicy(m_contextMenuPolicy));
        m_view->page()->settings()->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    }
    // QtWebKit may crash when one inspector is deleted while another still
    // serves a page, so the host view deletes them all at once, detached,
    // when its inspector goes off; until then this one waits there, hidden.
    if (m_inspector && m_hostView) {
        m_inspector->setParent(m_hostView);
        m_inspector->setObjectName(retiredName());
    } else {
        delete m_inspector.data();
    }
    delete m_dock.data();
}

QString QxHostInspector::retiredName()
{
    return QStringLiteral("QxRetiredInspector");
}

void QxHostInspector::detach()
{
    if (!m_inspector)
        return;
    m_inspector->hide();
    m_inspector->setPage(nullptr);
    m_page = nullptr;
}

void QxHostInspector::attach()
{
    QWebPage *page = m_view->page();
    if (page == m_page)
        return;
    m_page = page;
    page->settings()->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    // Attached before anyone inspects: "Inspect" in the context menu then
    // opens this inspector rather than one QtWebKit makes in a window.
    m_inspector->setPage(page);
    connect(page->action(QWebPage::InspectElement), &QAction::triggered, this, &QxHostInspector::show);
}

QString QxHostInspector::title() const
{
    const QString shown = m_view == m_hostView ? QStringLiteral("host page") : QxLogging::shownUrl(m_view->url());
    return QStringLiteral("Web Inspector - %1").arg(shown);
}

// Docked, hidden, from the start where there is a main window: QtWebKit
// shows the inspector itself on "Inspect", before show() runs.
void QxHostInspector::dockInHostWindow()
{
    QMainWindow *window = m_hostView ? qobject_cast<QMainWindow *>(m_hostView->window()) : nullptr;
    if (!window || m_dock)
        return;
    m_dock = new QDockWidget(title(), window);
    m_dock->setObjectName(QStringLiteral("QxWebInspectorDock"));
    m_dock->setWidget(m_inspector);
    window->addDockWidget(Qt::BottomDockWidgetArea, m_dock);
    m_dock->hide();
    const QList<QDockWidget *> docks = window->findChildren<QDockWidget *>(m_dock->objectName());
    for (QDockWidget *other : docks) {
        if (other != m_dock && window->dockWidgetArea(other) == Qt::BottomDockWidgetArea && !other->isFloating()) {
            window->tabifyDockWidget(other, m_dock);
            break;
        }
    }
}

void QxHostInspector::showTitle()
{
    if (m_dock)
        m_dock->setWindowTitle(title());
    else if (m_inspector)
        m_inspector->setWindowTitle(title());
}

QWebInspector *QxHostInspector::show()
{
    if (!m_inspector || !m_view)
        return nullptr;
    dockInHostWindow();
    showTitle();
    if (m_dock) {
        m_dock->show();
        m_dock->raise();
        m_inspector->show();
    } else {
        if (!m_inspector->isVisible())
            m_inspector->resize(900, 500);
        m_inspector->show();
        m_inspector->raise();
        m_inspector->activateWindow();
    }
    return m_inspector;
}
