// SPDX-License-Identifier: MIT
#include "PlaygroundLog.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMutexLocker>
#include <QtCore/QVariantMap>

#include <cstdio>

namespace {

// Enough for a long session; the page has taken them long before.
const int keptLines = 5000;

QtMessageHandler s_previous = nullptr;

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("debug");
    case QtInfoMsg: return QStringLiteral("info");
    case QtWarningMsg: return QStringLiteral("warning");
    case QtCriticalMsg: return QStringLiteral("critical");
    case QtFatalMsg: return QStringLiteral("fatal");
    }
    return QString();
}

} // namespace

PlaygroundLog *PlaygroundLog::instance()
{
    // Never deleted: the handler stays installed, and may be called, up to
    // the end of the process.
    static PlaygroundLog *log = new PlaygroundLog;
    return log;
}

PlaygroundLog::PlaygroundLog()
{
    // What pages and servers sent that the library turned away is what a
    // developer trying things wants to see too.
    QLoggingCategory::setFilterRules(QStringLiteral("qxwebkit.*.info=true"));
    s_previous = qInstallMessageHandler(&PlaygroundLog::handler);
}

void PlaygroundLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrncmp(context.category, "qxwebkit.", 9) == 0)
        instance()->add(type, QString::fromLatin1(context.category), message);
    if (s_previous)
        s_previous(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void PlaygroundLog::add(QtMsgType type, const QString &category, const QString &message)
{
    bool notifyNow = false;
    {
        QMutexLocker locker(&m_mutex);
        m_lines.append(Line { m_next++, type, category, message });
        if (m_lines.size() > keptLines)
            m_lines.remove(0, m_lines.size() - keptLines);
        notifyNow = !m_notifyPending;
        m_notifyPending = true;
    }
    // The message may come from inside any call, on any thread: the page
    // hears of it once the event loop runs again.
    if (notifyNow)
        QMetaObject::invokeMethod(this, &PlaygroundLog::notify, Qt::QueuedConnection);
}

void PlaygroundLog::notify()
{
    {
        QMutexLocker locker(&m_mutex);
        m_notifyPending = false;
    }
    emit linesAdded();
}

qint64 PlaygroundLog::mark() const
{
    QMutexLocker locker(&m_mutex);
    return m_next;
}

QVariantList PlaygroundLog::linesSince(qint64 serial) const
{
    QMutexLocker locker(&m_mutex);
    QVariantList lines;
    // Serials are consecutive: the first line wanted is found by subtraction.
    const qint64 first = m_lines.isEmpty() ? m_next : m_lines.first().serial;
    for (int i = int(qBound<qint64>(0, serial - first, m_lines.size())); i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        lines.append(QVariantMap { { QStringLiteral("serial"), line.serial },
                                   { QStringLiteral("level"), levelName(line.type) },
                                   { QStringLiteral("category"), line.category },
                                   { QStringLiteral("message"), line.message } });
    }
    return lines;
}
