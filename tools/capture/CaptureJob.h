// SPDX-License-Identifier: MIT
#ifndef CAPTUREJOB_H
#define CAPTUREJOB_H

#include "CaptureOptions.h"
#include "CaptureStatus.h"
#include "CaptureWatchdog.h"
#include "DialogCanceller.h"
#include "ReplyRecorder.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

class QWebView;
class QxHostView;
class QxPdfPrinter;

// One capture: a hidden host window shows resources/capture.html, whose
// script embeds a QxWebView, configures it from `options`, loads the URL and
// reports back through this object (window.capture). Once the last load is
// in and what the options wait for is there, the picture is streamed from
// the view's page into the output file, band by band, or the page is
// printed to a PDF. The host window (CaptureHostPage) serves every capture
// of the process: the job's view leaves it with the job.
class CaptureJob : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap options READ options CONSTANT)

public:
    // hostView shows the host page already (CaptureHostPage).
    CaptureJob(const CaptureOptions &options, QxHostView *hostView, QObject *parent = nullptr);
    ~CaptureJob() override;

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

private:
    // Removes the view from the host window, and what WebKit keeps of its pages.
    void releaseView();
    void settle(bool ok);
    void checkReady();
    void shoot();
    void print();
    void finish(CaptureStatus::Code code, const QString &message);

    CaptureOptions m_options;
    QVariantMap m_pageOptions;
    QxHostView *m_hostView;
    bool m_released = false;
    QPointer<QWebView> m_view;
    DialogCanceller m_dialogs;
    ReplyRecorder m_replies;
    QTimer m_timeout;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QString m_waitingFor;
    QSize m_written { 0, 0 };
    // Of a PDF written; -1 for a picture.
    int m_pages = -1;
    QxPdfPrinter *m_printer = nullptr;
    int m_lastProgress = -1;
    bool m_finished = false;
    // A page may move on to another as soon as it is in (a refresh, a script
    // setting location): only the last load is captured.
    bool m_loading = false;
    int m_loads = 0;
    QUrl m_requested;
    CaptureWatchdog m_watchdog;
};

#endif // CAPTUREJOB_H
