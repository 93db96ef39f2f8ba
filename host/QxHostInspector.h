// SPDX-License-Identifier: MIT
#ifndef QXHOSTINSPECTOR_H
#define QXHOSTINSPECTOR_H

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QDockWidget;
class QWebInspector;
class QWebPage;
class QWebView;
class QWidget;

// The Web Inspector of one view while its host view has the inspector on:
// developer extras on the view's page, the standard context menu (with
// "Inspect") in place of the view's own policy, and a QWebInspector that
// follows the view onto a new page. Going away puts all of it back.
class QxHostInspector : public QObject
{
    Q_OBJECT

public:
    QxHostInspector(QWebView *view, QWidget *hostView);
    ~QxHostInspector() override;

    QWebView *view() const { return m_view; }
    // Shows the inspector: docked at the bottom of the host window when that
    // is a QMainWindow (beside the other inspectors, as tabs), else in a
    // window of its own.
    QWebInspector *show();
    // Leaves the page; the inspector stays, hidden, until this goes away.
    void detach();
    // The object name of the inspectors left behind in the host view.
    static QString retiredName();

private:
    void attach();
    void dockInHostWindow();
    QString title() const;
    void showTitle();

    const QPointer<QWebView> m_view;
    const QPointer<QWidget> m_hostView;
    const int m_contextMenuPolicy;
    QPointer<QWebPage> m_page;
    QPointer<QWebInspector> m_inspector;
    QPointer<QDockWidget> m_dock;
};

#endif // QXHOSTINSPECTOR_H
