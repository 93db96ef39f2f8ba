// SPDX-License-Identifier: MIT
#ifndef QXHOSTCOMPANION_H
#define QXHOSTCOMPANION_H

#include "qxwebkithost_export.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>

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

    // --- New windows ---
    bool adoptWindow(int id);
    bool openWindowHere(int id);
    void refuseWindow(int id);

    // --- Permissions ---
    void answerPermission(int id, bool granted);
    void setPermissionTimeout(int milliseconds);

    // --- Prompt ---
    void setHookPrompt(bool isHook, const QVariant &answer = QVariant());
    QString getPromptMsg() const;

Q_SIGNALS:
    // --- Console and script errors ---
    void onConsoleMessage(QObject *sender, const QString &level, const QString &text, const QString &source,
                          int line);
    void onScriptError(QObject *sender, const QString &message, const QString &source, int line);

    // --- New windows ---
    void onNewWindowRequested(QObject *sender, int id, const QString &url, const QString &name,
                              const QString &features);
    void onWindowCloseRequested(QObject *sender);

    // --- Permissions ---
    void onPermissionRequested(QObject *sender, int id, const QString &origin, const QString &feature);
    void onPermissionCanceled(QObject *sender, int id);
    void onNotification(QObject *sender, const QString &title, const QString &body, const QString &iconUrl);

    // --- Prompt ---
    void onPrompt(QObject *sender, QObject *e, const QString &msg, const QString &defaultValue);

private:
    // Every field lives behind it: adding one leaves the size hosts were built with.
    const std::unique_ptr<QxHostCompanionPrivate> d;
};

#endif // QXHOSTCOMPANION_H
