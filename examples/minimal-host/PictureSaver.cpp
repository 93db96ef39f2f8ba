// SPDX-License-Identifier: MIT
#include "PictureSaver.h"

#include <QtCore/QByteArray>
#include <QtCore/QSaveFile>

PictureSaver::PictureSaver(const QString &fileName, bool automatic, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
    , m_automatic(automatic)
{
}

bool PictureSaver::save(const QString &base64Png)
{
    const QByteArray png = QByteArray::fromBase64(base64Png.toLatin1());
    // An empty result means the view had no picture to give.
    if (!png.startsWith("\x89PNG"))
        return false;
    QSaveFile file(m_fileName);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit();
}

void PictureSaver::done(bool ok)
{
    emit finished(ok);
}
