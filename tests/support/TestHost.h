// SPDX-License-Identifier: MIT
#ifndef TESTHOST_H
#define TESTHOST_H

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

class QxHostPluginFactory;
class QxHostView;
class QWebFrame;
class QWebView;

// A real host: the host kit's view, whose plug-in factory loads the built
// plug-in with QPluginLoader, showing a host page that embeds views with
// <object type="application/x-morvanta-webkit">. Tests drive the views from
// the host page's JavaScript, exactly as a user's host page does.
class TestHost : public QObject
{
    Q_OBJECT

public:
    explicit TestHost(QObject *parent = nullptr);
    ~TestHost() override;

    static QString pluginDirectory();

    // Shows a host page embedding `views` views with ids v0, v1, ...; each has
    // every signal recorded into window.events (see hostpage.js). False when
    // the page or a view did not come up.
    bool start(int views = 1, int width = 800, int height = 600);
    // Shows arbitrary host-page HTML (hostpage.js is available as window.qxtest).
    bool startWithHtml(const QString &html);

    // Evaluates JavaScript in the host page.
    QVariant js(const QString &script);
    // Waits until the host-page expression is true; bounded in time.
    bool waitFor(const QString &condition, int timeoutMs = 10000);
    // The same for an expression in any frame (another host's page, say).
    static bool waitFor(QWebFrame *frame, const QString &condition, int timeoutMs = 10000);
    // Waits for the view's next onLoadFinished after `script` runs; returns its ok.
    bool runAndWaitLoad(const QString &script, int view = 0, int timeoutMs = 15000);

    // A JavaScript string literal holding `text`.
    static QString jsString(const QString &text);
    // Evaluates `script` inside view `view`'s main frame, through its eval slot.
    QVariant viewJs(const QString &script, int view = 0);
    // Centre of the element `elementExpr` (evaluated in the view's main frame;
    // it may live in a child frame) in the view's widget coordinates.
    QPoint elementCentre(const QString &elementExpr, int view = 0);
    // A real left click of the mouse on the view's widget at that element.
    bool clickElement(const QString &elementExpr, int view = 0);

    QWebView *hostView() const;
    QxHostPluginFactory *factory() const;
    QObject *view(int index = 0) const;

private:
    QPointer<QxHostView> m_hostView;
};

#endif // TESTHOST_H
