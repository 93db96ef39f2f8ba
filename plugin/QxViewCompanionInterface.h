// SPDX-License-Identifier: MIT
#ifndef QXVIEWCOMPANIONINTERFACE_H
#define QXVIEWCOMPANIONINTERFACE_H

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QtPlugin>

// Every view has a companion: a child object of this name, where everything a
// host can do with a view beyond the view's own slots and signals lives. Host
// pages reach it as the property of that name of the view's element
// (`browser.companion`), C++ hosts through the host kit's QxHostCompanion.
#define QxViewCompanion_objectName "companion"

// The calls the host kit makes on a companion, typed, across the plug-in
// boundary. The companion's slots implement them; its signals reach C++ hosts
// relayed by QxHostCompanion. Kept in step with QxHostCompanion: the two are
// one protocol, built from one source tree, never mixed across releases.
class QxViewCompanionInterface
{
public:
    virtual ~QxViewCompanionInterface() {}

    // The version of the companion's protocol, QxViewCompanionInterface_version.
    virtual int protocolVersion() const = 0;

    // --- New windows ---
    // Shows window id in this view; made inside the opener's
    // onNewWindowRequested handler. False when refused.
    virtual bool adoptWindow(int id) = 0;
    // Loads window id's address in the view of the page that opened it.
    virtual bool openWindowHere(int id) = 0;
    virtual void refuseWindow(int id) = 0;

    // --- Permissions ---
    virtual void answerPermission(int id, bool granted) = 0;
    // How long a request waits for answerPermission before it is denied.
    virtual void setPermissionTimeout(int milliseconds) = 0;

    // --- Prompt ---
    // A string answer answers every prompt at once; a null one cancels it.
    virtual void setHookPrompt(bool isHook, const QVariant &answer) = 0;
    virtual QString getPromptMsg() const = 0;
};

#define QxViewCompanionInterface_version 1
#define QxViewCompanionInterface_iid "com.morvanta.QxViewCompanionInterface/1"
Q_DECLARE_INTERFACE(QxViewCompanionInterface, QxViewCompanionInterface_iid)

#endif // QXVIEWCOMPANIONINTERFACE_H
