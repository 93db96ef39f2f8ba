// SPDX-License-Identifier: MIT
#ifndef COOKIEFILEFORMAT_H
#define COOKIEFILEFORMAT_H

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

// The cookie file as Qt's own QDataStream reads and writes it, so that tests
// check the file independently of the jar's reader and writer.
namespace CookieFileFormat {

// A whole file holding these Set-Cookie lines.
QByteArray bytes(const QStringList &lines);
// The lines the file at path holds; empty when it cannot be read.
QStringList lines(const QString &path);

} // namespace CookieFileFormat

#endif // COOKIEFILEFORMAT_H
