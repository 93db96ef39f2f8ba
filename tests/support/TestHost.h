#ifndef TESTHOST_H
#define TESTHOST_H

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <QtWebKitWidgets/QWebView>
class QxHostPluginFactory;

// A real host: a QWebView whose plug-in factory loads the built plug-in with
// QPluginLoader, showing a host page that embeds views with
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
    // Waits for the view's next onLoadFinished after `script` runs; returns its ok.
    bool runAndWaitLoad(const QString &script, int view = 0, int timeoutMs = 15000);

    QWebView *hostView() const { return m_hostView; }
    QxHostPluginFactory *factory() const { return m_factory; }
    QObject *view(int index = 0) const;

private:
    QxHostPluginFactory *m_factory;
    QPointer<QWebView> m_hostView;
};

#endif // TESTHOST_H
