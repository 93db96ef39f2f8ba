// SPDX-License-Identifier: MIT
#ifndef CAPTUREBATCH_H
#define CAPTUREBATCH_H

#include "CaptureOptions.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

class QProcess;

// A batch of captures, URL OUT a line: every item runs in a process of its
// own, `jobs` at a time, so that the work spreads over the cores and one page
// that crashes or hangs costs only its own item.
class CaptureBatch : public QObject
{
    Q_OBJECT

public:
    explicit CaptureBatch(const CaptureOptions &options, QObject *parent = nullptr);

    void start();

signals:
    void done(int exitCode);

private:
    struct Item {
        QString url;
        QString output;
    };

    bool readItems(QString *error);
    void launchNext();
    void itemFinished(QProcess *process, int index, qint64 started);
    void progress();
    void writeReport(const QByteArray &line);

    CaptureOptions m_options;
    QList<Item> m_items;
    QStringList m_failures;
    QFile m_report;
    QElapsedTimer m_clock;
    int m_next = 0;
    int m_running = 0;
    int m_done = 0;
};

#endif // CAPTUREBATCH_H
