// SPDX-License-Identifier: MIT
#include "QxScriptEntry.h"

#include <QtWebKit/QWebElement>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

namespace {

const char windowName[] = "__qxwebkitScriptEntry";

// The name is off the host page's window again before any handler runs.
const char enterScript[] = "(function () { var entry = window.__qxwebkitScriptEntry;"
                           " delete window.__qxwebkitScriptEntry; entry.enter(); })()";

} // namespace

QxScriptEntry::QxScriptEntry(QWidget *view)
    : QObject(view)
    , m_view(view)
    , m_call(nullptr)
{
}

void QxScriptEntry::run(const std::function<void()> &call)
{
    // QtWebKit embeds the view in the QWebView that shows the host page.
    const QWebView *host = qobject_cast<QWebView *>(m_view->parentWidget());
    QWebPage *page = host ? host->page() : nullptr;
    if (!page || !page->settings()->testAttribute(QWebSettings::JavascriptEnabled)) {
        call();
        return;
    }
    QWebFrame *frame = hostFrame(page->mainFrame());
    bool ran = false;
    const std::function<void()> once = [&call, &ran] {
        ran = true;
        call();
    };
    // A handler may make the view emit again, from inside this one.
    const std::function<void()> *outer = m_call;
    m_call = &once;
    // A handler may delete the view, and this with it.
    const QPointer<QxScriptEntry> self = this;
    frame->addToJavaScriptWindowObject(QString::fromLatin1(windowName), this);
    frame->evaluateJavaScript(QString::fromLatin1(enterScript));
    if (self)
        m_call = outer;
    if (!ran)
        call();
}

QWebFrame *QxScriptEntry::hostFrame(QWebFrame *mainFrame)
{
    if (m_frame)
        return m_frame;
    if (mainFrame->childFrames().isEmpty())
        return mainFrame;
    // The element stays in its frame for the view's life (moved, it takes
    // the view with it); where it cannot be hit (hidden, covered), the main
    // frame serves until it can.
    const QWebHitTestResult hit = mainFrame->hitTestContent(m_view->geometry().center());
    const QString tag = hit.element().tagName();
    if (!hit.frame()
        || (tag.compare(QLatin1String("object"), Qt::CaseInsensitive) != 0
            && tag.compare(QLatin1String("embed"), Qt::CaseInsensitive) != 0))
        return mainFrame;
    m_frame = hit.frame();
    return m_frame;
}

void QxScriptEntry::enter()
{
    const std::function<void()> *call = m_call;
    m_call = nullptr;
    if (call)
        (*call)();
}
