// SPDX-License-Identifier: MIT
#ifndef CAPTUREBATCH_H
#define CAPTUREBATCH_H

#include "CaptureOptions.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

class QJsonObject;
class QProcess;
class QTimer;

// A batch of captures, URL OUT a line, spread over `jobs` worker processes
// (qxwebkit-capture --worker), each of which captures one item after the
// other in a page and view of its own, so that start-up is paid once per
// worker. An item that crashes or hangs its worker fails alone: the worker is
// replaced and the rest go on.
class CaptureBatch : public QObject
{
    Q_OBJECT

public:
    explicit CaptureBatch(const CaptureOptions &options, QObject *parent = nullptr);
    ~CaptureBatch() override;

    void start();

signals:
    void done(int exitCode);

private:
    struct Item {
        QString url;
        QString output;
        // Run again once in a fresh worker after its worker crashed on it:
        // the crash may be the doing of an earlier item of that worker.
        bool retried = false;
    };
    struct Worker {
        QProcess *process = nullptr;
        QTimer *killer = nullptr;
        int item = -1;
        qint64 started = 0;
        int captured = 0;
        bool killed = false;
        QByteArray pending;
        QByteArray lastError;
    };

    bool readItems(QString *error);
    void startWorker();
    void assign(Worker *worker);
    void readLines(Worker *worker);
    void workerEnded(Worker *worker);
    void itemFinished(Worker *worker, QJsonObject line);
    void finishIfDone();
    void progress();
    void writeReport(const QByteArray &line);

    CaptureOptions m_options;
    QList<Item> m_items;
    QList<int> m_queue;
    QList<Worker *> m_workers;
    QStringList m_failures;
    QFile m_report;
    QElapsedTimer m_clock;
    int m_done = 0;
    bool m_finished = false;
};

#endif // CAPTUREBATCH_H
