// SPDX-License-Identifier: MIT
// The host-facing API beside bare QtWebKit doing the same work, in one run.
//
// The view side goes the real host path: a host page embeds the view with
// <object type="application/x-morvanta-webkit">, served by QxHostPluginFactory
// from the built plug-in. The bare side is a host page embedding a plain
// QWebView with the same web settings through a minimal QWebPluginFactory,
// and a plain QObject added to the host page's window object stands in for
// the view's slots and signals. Each pair is named <figure>/bare and
// <figure>/qx so that scripts/bench.sh can print their ratio.

#include "TestHost.h"
#include "TestHttpServer.h"
#include "ViewAttributes.h"
#include <QxHostPluginFactory.h>
#include <QxWebKitPluginInterface.h>

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QSignalSpy>
#include <QtWebKit/QWebPluginFactory>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QApplication>

#include <chrono>

namespace {

const char qxMime[] = QxWebKitPluginInterface_mimeType;
const char bareMime[] = "application/x-bare-webkit";
constexpr int subresourceCount = 200;
constexpr int messagesPerBatch = 1000;
constexpr int callsPerBatch = 1000;

// --- Bare QtWebKit ---------------------------------------------------------

// What a page posts through the bare bridge.
class BareInvoke : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void posted(const QVariant &cmd, const QVariant &message);
public slots:
    void postMessage(const QVariant &cmd, const QVariant &message = QVariant(QString())) { emit posted(cmd, message); }
};

// The plain QObject a bare host page talks to: the same calls the view
// offers, done directly on a plain QWebView.
class BareBridge : public QObject
{
    Q_OBJECT
public:
    explicit BareBridge(QWebView *view)
        : QObject(view)
        , m_view(view)
        , m_invoke(new BareInvoke(this))
    {
        connect(m_view->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, [this] {
            m_view->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("InvokeMe"), m_invoke);
        });
        connect(m_invoke, &BareInvoke::posted, this, [this](const QVariant &cmd, const QVariant &message) {
            emit onMessage(this, cmd, message);
        });
        connect(m_view->page()->networkAccessManager(), &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
            emit onFinished(this, reply->url().url(),
                            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                            reply->errorString());
        });
    }
signals:
    void onFinished(QObject *sender, const QString &url, int statusCode, const QString &errorString);
    void onMessage(QObject *sender, const QVariant &cmd, const QVariant &message);
public slots:
    QVariant eval(const QVariant &code) { return m_view->page()->mainFrame()->evaluateJavaScript(code.toString()); }
    QString html() { return m_view->page()->mainFrame()->toHtml(); }
    void nav(const QString &url) { m_view->setUrl(QUrl(url)); }

private:
    QWebView *m_view;
    BareInvoke *m_invoke;
};

// A plain QWebView with the view's web settings and widget attributes.
QWebView *newBareView()
{
    QWebView *view = new QWebView;
    for (QWebSettings::WebAttribute attribute : viewEnabledAttributes())
        view->settings()->setAttribute(attribute, true);
    view->setAttribute(Qt::WA_AcceptTouchEvents, true);
    view->setAttribute(Qt::WA_InputMethodEnabled, true);
    view->setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents, true);
    view->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    return view;
}

class BarePluginFactory : public QWebPluginFactory
{
public:
    using QWebPluginFactory::QWebPluginFactory;
    QList<Plugin> plugins() const override
    {
        MimeType type;
        type.name = QString::fromLatin1(bareMime);
        Plugin plugin;
        plugin.mimeTypes.append(type);
        return { plugin };
    }
    QObject *create(const QString &, const QUrl &, const QStringList &, const QStringList &) const override
    {
        QWebView *view = newBareView();
        new BareBridge(view);
        m_created.append(view);
        return view;
    }
    QWebView *last() const
    {
        while (!m_created.isEmpty() && !m_created.last())
            m_created.removeLast();
        return m_created.isEmpty() ? nullptr : m_created.last().data();
    }

private:
    mutable QList<QPointer<QWebView>> m_created;
};

// --- The two hosts ---------------------------------------------------------

QString hostHtml(const char *mime, const QString &id)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0}"
                          "object{display:block}</style></head><body>"
                          "<object id=\"%1\" type=\"%2\" width=\"800\" height=\"600\"></object>"
                          "<script>var finished = 0, messages = 0;</script></body></html>")
            .arg(id, QString::fromLatin1(mime));
}

// Host-page code that appends a view and makes QtWebKit create it at once.
QString appendViewScript(const char *mime)
{
    return QStringLiteral("(function () { var o = document.createElement('object');"
                          " o.type = '%1'; o.width = 800; o.height = 600; o.id = 'extra';"
                          " document.body.appendChild(o); return typeof o.width; })()")
            .arg(QString::fromLatin1(mime));
}

struct Rig {
    TestHttpServer server;
    // View side: the real host with the plug-in.
    TestHost host;
    QObject *qxView = nullptr;
    // Bare side.
    BarePluginFactory bareFactory;
    QWebView bareHost;
    QWebView *bareView = nullptr;

    Rig()
    {
        server.listen();
        server.setRoute("/blank", "<!DOCTYPE html><html><body></body></html>");
        // A 1x1 GIF.
        static const unsigned char gif[] = { 0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0,
                                             0xff, 0xff, 0xff, 0x21, 0xf9, 4, 1, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0,
                                             1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };
        for (int i = 0; i < subresourceCount; ++i)
            server.setRoute("/img/" + QByteArray::number(i) + ".gif",
                            QByteArray(reinterpret_cast<const char *>(gif), sizeof gif), "image/gif");
        QByteArray big = "<!DOCTYPE html><html><body>";
        const QByteArray paragraph = "<p>" + QByteArray(1000, 'x') + "</p>\n";
        while (big.size() < 5 * 1024 * 1024)
            big += paragraph;
        big += "</body></html>";
        server.setRoute("/big", big);

        host.startWithHtml(hostHtml(qxMime, QStringLiteral("v0")));
        host.js(QStringLiteral("typeof v0.html"));
        qxView = host.view(0);
        host.hostView()->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("w0"), qxView);
        host.js(QStringLiteral("v0.onFinished.connect(function () { ++finished; });"
                               "v0.onMessage.connect(function () { ++messages; });"));

        bareHost.settings()->setAttribute(QWebSettings::PluginsEnabled, true);
        bareHost.settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
        bareHost.page()->setPluginFactory(&bareFactory);
        bareHost.resize(1024, 768);
        bareHost.show();
        QSignalSpy loaded(&bareHost, &QWebView::loadFinished);
        bareHost.setHtml(hostHtml(bareMime, QStringLiteral("b0")), QUrl(QStringLiteral("http://host.invalid/")));
        if (loaded.isEmpty())
            loaded.wait(15000);
        bareJs(QStringLiteral("typeof b0.width"));
        bareView = bareFactory.last();
        bareHost.page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("v0"), bareView->findChild<BareBridge *>());
        bareJs(QStringLiteral("v0.onFinished.connect(function () { ++finished; });"
                              "v0.onMessage.connect(function () { ++messages; });"));
    }

    QVariant bareJs(const QString &script) { return bareHost.page()->mainFrame()->evaluateJavaScript(script); }
    QVariant js(bool bare, const QString &script) { return bare ? bareJs(script) : host.js(script); }
    QWebView *embedded(bool bare) const { return bare ? bareView : qobject_cast<QWebView *>(qxView); }

    // Loads `url` into the embedded view from the host page and waits for its load to finish.
    bool load(bool bare, const QString &url)
    {
        QSignalSpy finished(embedded(bare), &QWebView::loadFinished);
        js(bare, QStringLiteral("v0.nav(%1)").arg(TestHost::jsString(url)));
        return (!finished.isEmpty() || finished.wait(30000)) && finished.first().first().toBool();
    }
};

// Built on first use, inside the running application, and kept to the end of
// the process: QtWebKit objects must not outlive the QApplication.
Rig *rig()
{
    static Rig *instance = new Rig;
    return instance;
}

enum class Side {
    Bare,
    Qx,
    QxNoDiskCache,
    // Bare QtWebKit with the disk cache every view installs by default.
    BareDiskCache,
    // The same view, added to the host page's window object as the bare
    // side's QObject is: tells reaching it through its <object> element apart
    // from the view itself.
    QxWindowObject,
    // The bare work called through a plain QObject's meta-object.
    PlainObject,
};

// --- Figures ----------------------------------------------------------------

// Host page appends an <object>; QtWebKit creates the view, which loads
// about:blank. Timed until that first load has finished.
void CreateView(benchmark::State &state, Side side)
{
    const bool bare = side == Side::Bare;
    Rig *r = rig();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        r->js(bare, appendViewScript(bare ? bareMime : qxMime));
        QPointer<QWebView> view = bare ? r->bareFactory.last()
                                       : qobject_cast<QWebView *>(r->host.factory()->createdObjects().last());
        if (!view || view == r->embedded(bare)) {
            state.SkipWithError("no view was created");
            break;
        }
        // The first load of about:blank finishes inside the constructor; wait
        // only if this QtWebKit ever defers it.
        if (view->page()->mainFrame()->url().isEmpty()) {
            QSignalSpy loaded(view.data(), &QWebView::loadFinished);
            loaded.wait(10000);
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        r->js(bare, QStringLiteral("document.body.removeChild(document.getElementById('extra'))"));
        QElapsedTimer gone;
        gone.start();
        while (view && gone.elapsed() < 5000) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
}

// eval of a small expression through the view's meta-object, as a C++ host
// would call it; bare: the same evaluation on the plain page's frame.
void EvalMetaObject(benchmark::State &state, Side side)
{
    const bool bare = side == Side::Bare;
    Rig *r = rig();
    QWebFrame *bareFrame = r->bareView->page()->mainFrame();
    QObject *receiver = side == Side::PlainObject ? static_cast<QObject *>(r->bareView->findChild<BareBridge *>())
                                                  : r->qxView;
    const QVariant code(QStringLiteral("6 * 7"));
    for (auto _ : state) {
        QVariant result;
        if (bare)
            result = bareFrame->evaluateJavaScript(code.toString());
        else
            QMetaObject::invokeMethod(receiver, "eval", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, code));
        benchmark::DoNotOptimize(result);
    }
}

// eval called from the host page's script, a batch of calls per iteration.
void EvalHostScript(benchmark::State &state, Side side)
{
    const bool bare = side == Side::Bare;
    Rig *r = rig();
    const QString receiver = side == Side::QxWindowObject ? QStringLiteral("w0") : QStringLiteral("v0");
    const QString script = QStringLiteral("(function () { var s = 0; for (var i = 0; i < %1; ++i) s += %2.eval('6 * 7'); return s; })()")
                                   .arg(callsPerBatch)
                                   .arg(receiver);
    for (auto _ : state) {
        const QVariant sum = r->js(bare, script);
        if (sum.toInt() != 42 * callsPerBatch) {
            state.SkipWithError("eval gave a wrong result");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * callsPerBatch);
}

// The embedded page posts messages that a host-page handler counts.
void PostMessage(benchmark::State &state, Side side)
{
    const bool bare = side == Side::Bare;
    Rig *r = rig();
    r->load(bare, r->server.url(QStringLiteral("/blank")));
    QWebFrame *frame = r->embedded(bare)->page()->mainFrame();
    const QString script = QStringLiteral("for (var i = 0; i < %1; ++i) InvokeMe.postMessage('tick', i);").arg(messagesPerBatch);
    for (auto _ : state) {
        const int before = r->js(bare, QStringLiteral("messages")).toInt();
        frame->evaluateJavaScript(script);
        if (r->js(bare, QStringLiteral("messages")).toInt() != before + messagesPerBatch) {
            state.SkipWithError("messages were lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * messagesPerBatch);
}

// A page with 200 images from the local server, loaded from the host page;
// every reply reaches the host page's onFinished handler.
void LoadSubresources(benchmark::State &state, Side side)
{
    const bool bare = side == Side::Bare || side == Side::BareDiskCache;
    const bool noCache = side == Side::QxNoDiskCache;
    Rig *r = rig();
    QTemporaryDir cacheDir;
    QNetworkAccessManager *bareManager = r->bareView->page()->networkAccessManager();
    if (side == Side::BareDiskCache) {
        QNetworkDiskCache *cache = new QNetworkDiskCache;
        cache->setCacheDirectory(cacheDir.path());
        bareManager->setCache(cache);
    }
    if (!bare)
        QMetaObject::invokeMethod(r->qxView, "disableDiskCache", Q_ARG(bool, noCache));
    static int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh sub-resource URLs every time, so no memory cache answers them.
        QByteArray page = "<!DOCTYPE html><html><body>";
        ++run;
        for (int i = 0; i < subresourceCount; ++i)
            page += "<img width=4 height=4 src=\"/img/" + QByteArray::number(i) + ".gif?r=" + QByteArray::number(run) + "\">";
        page += "</body></html>";
        r->server.setRoute("/many", page);
        const int before = r->js(bare, QStringLiteral("finished")).toInt();
        state.ResumeTiming();
        if (!r->load(bare, r->server.url(QStringLiteral("/many?r=%1").arg(run)))) {
            state.SkipWithError("the load failed");
            break;
        }
        state.PauseTiming();
        const int replies = r->js(bare, QStringLiteral("finished")).toInt() - before;
        state.ResumeTiming();
        if (replies < subresourceCount + 1) {
            state.SkipWithError("replies were not reported");
            break;
        }
    }
    if (!bare)
        QMetaObject::invokeMethod(r->qxView, "disableDiskCache", Q_ARG(bool, false));
    if (side == Side::BareDiskCache)
        bareManager->setCache(nullptr);
}

// The same load with a disk cache on both sides: the view's default set-up
// against bare QtWebKit given the same cache.
void LoadSubresourcesCached(benchmark::State &state, Side side)
{
    if (side == Side::Bare) {
        LoadSubresources(state, Side::BareDiskCache);
        return;
    }
    // A fresh per-user cache location, as the bare side gets a fresh directory:
    // a cache already full of earlier runs' entries costs more to expire.
    QTemporaryDir cacheHome;
    const QByteArray oldCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    LoadSubresources(state, Side::Qx);
    qputenv("XDG_CACHE_HOME", oldCacheHome);
    QMetaObject::invokeMethod(rig()->qxView, "disableDiskCache", Q_ARG(bool, false));
}

// html() of a 5 MB page, called from the host page's script.
void ReadHtml5MB(benchmark::State &state, Side side)
{
    const bool bare = side == Side::Bare;
    Rig *r = rig();
    if (!r->load(bare, r->server.url(QStringLiteral("/big")))) {
        state.SkipWithError("the load failed");
        return;
    }
    for (auto _ : state) {
        const int length = r->js(bare, QStringLiteral("v0.html().length")).toInt();
        if (length < 5 * 1024 * 1024) {
            state.SkipWithError("html() came back short");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
}

} // namespace

BENCHMARK_CAPTURE(CreateView, bare, Side::Bare)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CreateView, qx, Side::Qx)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EvalMetaObject, bare, Side::Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EvalMetaObject, qx, Side::Qx)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EvalMetaObject, plain_qobject, Side::PlainObject)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EvalHostScript, bare, Side::Bare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EvalHostScript, qx, Side::Qx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EvalHostScript, qx_window_object, Side::QxWindowObject)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostMessage, bare, Side::Bare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PostMessage, qx, Side::Qx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadSubresources, bare, Side::Bare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadSubresources, qx, Side::Qx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadSubresources, qx_no_disk_cache, Side::QxNoDiskCache)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadSubresourcesCached, bare, Side::Bare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadSubresourcesCached, qx, Side::Qx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadHtml5MB, bare, Side::Bare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadHtml5MB, qx, Side::Qx)->Unit(benchmark::kMillisecond);

#include "bench_api.moc"
