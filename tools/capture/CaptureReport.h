// SPDX-License-Identifier: MIT
#ifndef CAPTUREREPORT_H
#define CAPTUREREPORT_H

#include "CaptureStatus.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>

class CaptureOptions;
class QFile;

// What a run tells: lines for the user on standard error, and one JSON line
// a capture in the report (--report FILE, "-" for standard output).
namespace CaptureReport {

// "qxwebkit-capture: text" on standard error, at once.
void say(const QString &text);

// A size as the messages give it: "1024x768 px".
QString sizeText(const QSize &size);

// Opens the report to append to it; false, with the reason in the file's
// errorString(), when it cannot be.
bool open(QFile *file, const QString &report);
// Appends a line to the open report; says so when it cannot.
void append(QFile *file, const QString &report, const QByteArray &line);

// Appends the line of one capture to options.report, when there is one;
// pages is that of a PDF, -1 for a picture.
void write(const CaptureOptions &options, CaptureStatus::Code code, const QString &message,
           const QSize &written, qint64 ms, int pages = -1);

} // namespace CaptureReport

#endif // CAPTUREREPORT_H
