// SPDX-License-Identifier: MIT
#ifndef QXHOSTCOMPANION_H
#define QXHOSTCOMPANION_H

#include "qxwebkithost_export.h"

#include <QtCore/QObject>

#include <memory>

class QxHostCompanionPrivate;

// A C++ host's typed handle on an embedded view's companion: the calls and
// signals that host pages reach as `browser.companion`. Each signal of the
// companion is relayed as the signal of the same name here, with the view as
// its first argument. Made for a view the host kit's factory created; it
// does not own the view, and once the view is gone isValid() is false and
// every call does nothing but leave a line in the log.
class QXWEBKITHOST_EXPORT QxHostCompanion : public QObject
{
    Q_OBJECT

public:
    explicit QxHostCompanion(QObject *view, QObject *parent = nullptr);
    ~QxHostCompanion() override;

    // False for an object that is no view of this library, or once the view
    // is gone.
    bool isValid() const;
    QObject *view() const;

    // --- Downloads ---
    bool acceptDownload(int id, const QString &path, bool overwrite = false);
    bool declineDownload(int id);
    bool cancelDownload(int id);
    int download(const QString &url, const QString &path);
    void setDownloadTimeout(int milliseconds);

Q_SIGNALS:
    // --- Console and script errors ---
    void onConsoleMessage(QObject *sender, const QString &level, const QString &text, const QString &source,
                          int line);
    void onScriptError(QObject *sender, const QString &message, const QString &source, int line);

    // --- Downloads ---
    void onDownloadRequested(QObject *sender, int id, const QString &url, const QString &fileName,
                             const QString &mimeType, qint64 size);
    void onDownloadProgress(QObject *sender, int id, qint64 received, qint64 total);
    void onDownloadFinished(QObject *sender, int id, const QString &path);
    void onDownloadFailed(QObject *sender, int id, const QString &reason);

private:
    // Every field lives behind it: adding one leaves the size hosts were built with.
    const std::unique_ptr<QxHostCompanionPrivate> d;
};

#endif // QXHOSTCOMPANION_H
