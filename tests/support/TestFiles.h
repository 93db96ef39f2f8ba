// SPDX-License-Identifier: MIT
#ifndef TESTFILES_H
#define TESTFILES_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Whole files in and out, for tests that check what is on disk.
namespace TestFiles {

// A file that cannot be read reads as "<unreadable>", so that it never
// compares equal to an expected empty file.
QByteArray readFile(const QString &path);
// Replaces the file's contents; false when not all of them were written.
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace TestFiles

#endif // TESTFILES_H
