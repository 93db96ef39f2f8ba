// SPDX-License-Identifier: MIT
#ifndef CAPTUREJOB_H
#define CAPTUREJOB_H

#include "CaptureOptions.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <pthread.h>

class QNetworkReply;
class QxBandSink;
class QWebView;
class QxHostView;

// One capture: a hidden host window shows resources/capture.html, whose
// script embeds a QxWebView, configures it from `options`, loads the URL and
// reports back through this object (window.capture). The picture itself is
// streamed from the view's page into the output file, band by band.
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

    // Appends one report line for a capture of options (its report file, "-"
    // for standard output); says so on stderr when it cannot.
    static void writeReport(const CaptureOptions &options, ExitCode code, const QString &message,
                            const QSize &written, qint64 ms);

    void start();
    QVariantMap options() const { return m_pageOptions; }

public slots:
    // Called by the host page.
    void viewCreated();
    void loadStarted();
    void progress(int percent);
    void failed(const QString &message);
    void loaded(bool ok);

signals:
    void done(int exitCode);

protected:
    // Answers every dialog the moment it opens: nobody sees it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void replyFinished(QNetworkReply *reply);
    void settle(bool ok);
    bool isSelector(const QString &selector) const;
    void checkReady();
    void shoot();
    ExitCode write(const QSize &size, const std::function<bool(QxBandSink *)> &stream, QString *message);
    void finish(ExitCode code, const QString &message);
    void writeReport(ExitCode code, const QString &message, const QSize &written);
    // What the run is doing, for the time-out's message: "loading URL", ...
    void setPhase(const QString &phase);
    void watch();

    CaptureOptions m_options;
    QVariantMap m_pageOptions;
    QxHostView *m_hostView;
    QPointer<QWebView> m_view;
    QTimer m_timeout;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QString m_waitingFor;
    // What the frame's replies said, by URL: the document's is found from
    // the URL the frame asked for, through its redirects.
    struct Reply {
        QString error;
        int httpStatus = 0;
        QString httpReason;
        QUrl redirect;
    };
    QHash<QUrl, Reply> m_replies;
    QSize m_written { 0, 0 };
    int m_lastProgress = -1;
    bool m_finished = false;
    bool m_windowClosed = false;
    // A page may move on to another as soon as it is in (a refresh, a script
    // setting location): only the last load is captured.
    bool m_loading = false;
    int m_loads = 0;
    QUrl m_requested;
    // Ends the process at the time-out when the GUI thread is held (a script
    // that never ends, a document that takes long to parse or lay out), and
    // says what held it.
    std::thread m_watchdog;
    std::mutex m_watchMutex;
    std::condition_variable m_watchCondition;
    std::chrono::steady_clock::time_point m_started;
    QString m_phase;
    pthread_t m_guiThread;
    bool m_settled = false;
};

#endif // CAPTUREJOB_H
