// SPDX-License-Identifier: MIT
#ifndef CAPTUREWORKER_H
#define CAPTUREWORKER_H

#include "CaptureHostPage.h"
#include "CaptureOptions.h"

#include <QtCore/QFile>
#include <QtCore/QObject>

class CaptureJob;

// A batch's worker process: reads one item a line on standard input
// ({"url":..., "output":...}), captures it in a view of its own, embedded in
// the one host page the worker keeps, and writes its report line to standard
// output before it reads the next, so that Qt, QtWebKit and the host page
// start once for many items. Nothing an item leaves
// behind in the process reaches the next; the cookie file and the disk cache
// are shared only when the options name them, as between separate runs.
class CaptureWorker : public QObject
{
    Q_OBJECT

public:
    explicit CaptureWorker(const CaptureOptions &options, QObject *parent = nullptr);

    void start();

signals:
    void done(int exitCode);

private:
    void next();

    CaptureOptions m_options;
    QFile m_input;
    CaptureJob *m_job = nullptr;
    // Loaded once; each item embeds a view of its own in it.
    CaptureHostPage m_host;
};

#endif // CAPTUREWORKER_H
