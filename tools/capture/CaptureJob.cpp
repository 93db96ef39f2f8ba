#include "CaptureJob.h"

#include <QxHostPluginFactory.h>
#include <QxHostView.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "qxwebkit-capture: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Relative paths name files under the working directory, as on any command line.
QString locationOf(const QString &text)
{
    const QUrl url = QUrl::fromUserInput(text, QDir::currentPath(), QUrl::AssumeLocalFile);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : text;
}

QString outputProblem(const QString &path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("cannot write %1: it is a directory").arg(path);
    const QFileInfo dir(file.absolutePath());
    if (!dir.isDir())
        return QStringLiteral("cannot write %1: no directory %2").arg(path, dir.filePath());
    if (!dir.isWritable() || (file.exists() && !file.isWritable()))
        return QStringLiteral("cannot write %1: permission denied").arg(path);
    return QString();
}

} // namespace

CaptureJob::CaptureJob(const CaptureOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_pageOptions(options.toVariantMap())
    , m_hostView(new QxHostView(options.pluginDirectory))
{
    Q_INIT_RESOURCE(capture);
    m_pageOptions.insert(QStringLiteral("url"), locationOf(options.url));
    m_hostView->resize(options.viewport + QSize(16, 16));
    connect(m_hostView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, [this] {
        m_hostView->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("capture"), this);
    });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        finish(TimedOut, QStringLiteral("timed out after %1 s loading %2")
                                 .arg(m_options.timeoutMs / 1000.0).arg(m_options.url));
    });
}

CaptureJob::~CaptureJob()
{
    delete m_hostView;
}

void CaptureJob::start()
{
    const QString problem = outputProblem(m_options.output);
    if (!problem.isEmpty()) {
        finish(NotWritable, problem);
        return;
    }
    if (m_hostView->pluginFactory()->plugins().isEmpty()) {
        finish(NoPlugin, QStringLiteral("no QxWebkit plug-in in %1 (use --plugin-dir)").arg(m_options.pluginDirectory));
        return;
    }
    m_timeout.start(m_options.timeoutMs);
    // Shown, but off-screen by default: the view paints only when it is visible.
    m_hostView->show();
    m_hostView->load(QUrl(QStringLiteral("qrc:/capture/capture.html")));
}

void CaptureJob::viewCreated()
{
    // Scroll bars would narrow the page's contents, and so the picture.
    for (QObject *object : m_hostView->pluginFactory()->createdObjects()) {
        if (auto *view = qobject_cast<QWebView *>(object)) {
            view->page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
            view->page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
        }
    }
}

void CaptureJob::progress(int percent)
{
    if (m_finished || percent == m_lastProgress)
        return;
    m_lastProgress = percent;
    say(QStringLiteral("loading %1: %2%").arg(m_options.url).arg(percent));
}

void CaptureJob::failed(const QString &message)
{
    finish(LoadFailed, message);
}

void CaptureJob::captured(const QString &base64, const QString &what)
{
    if (m_finished)
        return;
    const QByteArray png = QByteArray::fromBase64(base64.toLatin1());
    QImage image;
    if (png.isEmpty() || !image.loadFromData(png, "PNG")) {
        finish(NothingCaptured, QStringLiteral("nothing to capture: %1").arg(what));
        return;
    }
    QSaveFile file(m_options.output);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        finish(NotWritable, QStringLiteral("cannot write %1: %2").arg(m_options.output, file.errorString()));
        return;
    }
    finish(Written, QStringLiteral("wrote %1 (%2x%3)").arg(m_options.output).arg(image.width()).arg(image.height()));
}

void CaptureJob::finish(ExitCode code, const QString &message)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    say(message);
    emit done(code);
}
