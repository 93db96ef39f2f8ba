// SPDX-License-Identifier: MIT
#ifndef PICTURESAVER_H
#define PICTURESAVER_H

#include <QtCore/QObject>
#include <QtCore/QString>

// The host object the page finds as window.host: it writes the view's
// pictures (base64 PNG text) to a file the application chose, not the page.
class PictureSaver : public QObject
{
    Q_OBJECT
    // True when the page should save one picture and end the application.
    Q_PROPERTY(bool automatic READ automatic CONSTANT)

public:
    PictureSaver(const QString &fileName, bool automatic, QObject *parent = nullptr);

    bool automatic() const { return m_automatic; }

public slots:
    // True when the picture was written whole.
    bool save(const QString &base64Png);
    void done(bool ok);

signals:
    void finished(bool ok);

private:
    QString m_fileName;
    bool m_automatic;
};

#endif // PICTURESAVER_H
