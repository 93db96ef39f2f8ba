// SPDX-License-Identifier: MIT
#ifndef QXSCRIPTENTRY_H
#define QXSCRIPTENTRY_H

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWebFrame;
class QWidget;

// Emits a view's signals from inside a script of the host page that holds
// the view. QtWebKit reports an exception that a host page's signal handler
// throws, and takes it off the script engine, only while a script of a page
// runs: a signal sent from the event loop (a load, a reply, a message from
// C++) reaches such a handler with no script running, and QtWebKit ends the
// process there as it reports the exception. From inside a script of the
// host page the exception reaches that page as any uncaught one does
// (window.onerror, the console), and the host goes on.
class QxScriptEntry : public QObject
{
    Q_OBJECT

public:
    explicit QxScriptEntry(QWidget *view);

    // Runs call inside a script of the host page, or directly where there is
    // none to run in (a view outside a QWebView, a host page without
    // JavaScript).
    void run(const std::function<void()> &call);

public slots:
    // The host page's script calls this to run the call waiting.
    void enter();

private:
    // The frame of the host page that holds the view's element: handlers run
    // as if called from its script (relative locations resolve against it).
    QWebFrame *hostFrame(QWebFrame *mainFrame);

    QWidget *const m_view;
    QPointer<QWebFrame> m_frame;
    const std::function<void()> *m_call;
};

#endif // QXSCRIPTENTRY_H
