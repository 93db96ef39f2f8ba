// SPDX-License-Identifier: MIT
#ifndef QXCONTENTDISPOSITION_H
#define QXCONTENTDISPOSITION_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A Content-Disposition header as RFC 6266 reads it: the disposition type and
// the file name the server suggests, from `filename*` (RFC 5987: UTF-8 or
// ISO-8859-1, percent-encoded) ahead of `filename` (a token or a quoted
// string; its bytes UTF-8 where they are, else ISO-8859-1, as browsers
// read them). The name is as the server sent it: making it safe to create
// is the file side's task.
class QxContentDisposition
{
public:
    explicit QxContentDisposition(const QByteArray &header);

    // "attachment", "inline" or another token, in lower case; empty without one.
    QByteArray type() const { return m_type; }
    // Empty when the header suggests none.
    QString fileName() const { return m_fileName; }

private:
    QByteArray m_type;
    QString m_fileName;
};

#endif // QXCONTENTDISPOSITION_H
