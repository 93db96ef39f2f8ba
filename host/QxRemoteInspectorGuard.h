// SPDX-License-Identifier: MIT
#ifndef QXREMOTEINSPECTORGUARD_H
#define QXREMOTEINSPECTORGUARD_H

#include <QtCore/QObject>

class QWebView;

// QtWebKit starts its remote inspector when a page gets the dynamic property
// _q_webInspectorServerPort: a server on every address, with no credentials
// and no Origin check, that runs script in every page of the process. On the
// pages of the views the host kit owns, setting it leaves a warning in the
// log; with QXWEBKIT_NO_REMOTE_INSPECTOR set it is refused: the property is
// taken away before QtWebKit sees it, and no server starts.
class QxRemoteInspectorGuard : public QObject
{
    Q_OBJECT

public:
    // Guards view's page, and every page made later as a child of view (an
    // embedded view makes a new one for a new storage), for as long as view
    // lives; `what` names the page in the log ("the host page").
    static void guard(QWebView *view, const char *what);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QxRemoteInspectorGuard(QWebView *view, const char *what);

    const char *const m_what;
};

#endif // QXREMOTEINSPECTORGUARD_H
