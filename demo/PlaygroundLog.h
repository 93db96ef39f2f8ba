// SPDX-License-Identifier: MIT
#ifndef PLAYGROUNDLOG_H
#define PLAYGROUNDLOG_H

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QVector>
#include <QtCore/QVariantList>

// The library's log lines (categories "qxwebkit.*"), kept for the
// playground's page so that it can show what each call logged. One per
// process, since the message handler is: it passes every message on to the
// handler it replaced, and it turns on the library's informational lines.
class PlaygroundLog : public QObject
{
    Q_OBJECT

public:
    static PlaygroundLog *instance();

    // The serial number the next line will get.
    qint64 mark() const;
    // The lines kept from serial on, oldest first: {serial, level, category, message}.
    QVariantList linesSince(qint64 serial) const;

signals:
    // Queued, once for any number of lines added meanwhile.
    void linesAdded();

private:
    struct Line {
        qint64 serial;
        QtMsgType type;
        QString category;
        QString message;
    };

    PlaygroundLog();
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void add(QtMsgType type, const QString &category, const QString &message);
    void notify();

    mutable QMutex m_mutex;
    QVector<Line> m_lines;
    qint64 m_next = 0;
    bool m_notifyPending = false;
};

#endif // PLAYGROUNDLOG_H
