// SPDX-License-Identifier: MIT
#include "CookieFileFormat.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QVariant>

namespace CookieFileFormat {

QByteArray bytes(const QStringList &lines)
{
    QByteArray result;
    QDataStream out(&result, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_4);
    out << qint32(21896) << qint32(85518344) << QVariant(lines);
    return result;
}

QStringList lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_4);
    qint32 word1, word2;
    QVariant stored;
    in >> word1 >> word2 >> stored;
    return stored.toStringList();
}

} // namespace CookieFileFormat
