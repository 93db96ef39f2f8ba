// SPDX-License-Identifier: MIT
#include "CaptureChecks.h"

#include "CaptureOptions.h"

#include <QxSaveFile.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWebKitWidgets/QWebFrame>

namespace {

// Why a file could not be written at path, empty when it can be.
QString targetProblem(const QString &what, const QString &path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("cannot write %1 %2: it is a directory").arg(what, path);
    if (!QxSaveFile::isWritableTarget(path))
        return QStringLiteral("cannot write %1 %2: it is not a regular file").arg(what, path);
    const QFileInfo dir(file.absolutePath());
    if (!dir.isDir())
        return QStringLiteral("cannot write %1 %2: no directory %3").arg(what, path, dir.filePath());
    if (!dir.isWritable() || (file.exists() && !file.isWritable()))
        return QStringLiteral("cannot write %1 %2: permission denied").arg(what, path);
    return QString();
}

bool isSelector(QWebFrame *frame, const QString &selector)
{
    // A frame finds nothing for a selector it cannot parse, as for one that
    // matches nothing: the query is asked to throw.
    const QString argument = QString::fromUtf8(QJsonDocument(QJsonArray { selector }).toJson(QJsonDocument::Compact));
    return frame->evaluateJavaScript(
                        QStringLiteral("(function (s) { try { document.querySelector(s); return true; } "
                                       "catch (e) { return false; } })(%1[0])")
                                .arg(argument))
            .toBool();
}

} // namespace

namespace CaptureChecks {

QString targets(const CaptureOptions &options)
{
    QString problem = targetProblem(QStringLiteral("the picture"), options.output);
    if (problem.isEmpty() && !options.cookieFile.isEmpty()) {
        problem = targetProblem(QStringLiteral("the cookie file"), options.cookieFile);
        // The library would keep the cookies in memory only, and the run
        // would lose them.
        const QString fault = QxSaveFile::secretFileFault(options.cookieFile);
        if (problem.isEmpty() && !fault.isEmpty())
            problem = QStringLiteral("cannot use the cookie file %1: %2").arg(options.cookieFile, fault);
    }
    if (problem.isEmpty() && !options.cacheDirectory.isEmpty()) {
        const QFileInfo cache(options.cacheDirectory);
        if (!QDir().mkpath(options.cacheDirectory) || !cache.isDir() || !QFileInfo(cache.absoluteFilePath()).isWritable())
            problem = QStringLiteral("cannot keep the cache in %1: not a writable directory").arg(options.cacheDirectory);
    }
    return problem;
}

QString selectors(QWebFrame *frame, const CaptureOptions &options)
{
    for (const auto &option : { qMakePair(QStringLiteral("--wait-for"), options.waitFor),
                                qMakePair(QStringLiteral("--selector"), options.selector) }) {
        if (!option.second.isEmpty() && !isSelector(frame, option.second))
            return QStringLiteral("%1 %2 is not a valid CSS selector").arg(option.first, option.second);
    }
    return QString();
}

} // namespace CaptureChecks
