#ifndef CAPTUREJOB_H
#define CAPTUREJOB_H

#include "CaptureOptions.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>

class QxHostView;

// One capture: a hidden host window shows resources/capture.html, whose
// script embeds a QxWebView, configures it from `options`, loads the URL and
// hands the picture back through this object (window.capture).
class CaptureJob : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap options READ options CONSTANT)

public:
    enum ExitCode {
        Written = 0,
        NoPlugin = 1,
        BadArgument = 2,
        LoadFailed = 3,
        TimedOut = 4,
        NotWritable = 5,
        NothingCaptured = 6,
    };

    explicit CaptureJob(const CaptureOptions &options, QObject *parent = nullptr);
    ~CaptureJob() override;

    void start();
    QVariantMap options() const { return m_pageOptions; }

public slots:
    // Called by the host page.
    void viewCreated();
    void progress(int percent);
    void failed(const QString &message);
    void captured(const QString &base64, const QString &what);

signals:
    void done(int exitCode);

private:
    void finish(ExitCode code, const QString &message);

    CaptureOptions m_options;
    QVariantMap m_pageOptions;
    QxHostView *m_hostView;
    QTimer m_timeout;
    int m_lastProgress = -1;
    bool m_finished = false;
};

#endif // CAPTUREJOB_H
