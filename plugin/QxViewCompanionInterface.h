// SPDX-License-Identifier: MIT
#ifndef QXVIEWCOMPANIONINTERFACE_H
#define QXVIEWCOMPANIONINTERFACE_H

#include <QtCore/QString>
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

    // --- Downloads ---
    virtual bool acceptDownload(int id, const QString &path, bool overwrite) = 0;
    virtual bool declineDownload(int id) = 0;
    virtual bool cancelDownload(int id) = 0;
    virtual int download(const QString &url, const QString &path) = 0;
    virtual void setDownloadTimeout(int milliseconds) = 0;
};

#define QxViewCompanionInterface_version 1
#define QxViewCompanionInterface_iid "com.morvanta.QxViewCompanionInterface/1"
Q_DECLARE_INTERFACE(QxViewCompanionInterface, QxViewCompanionInterface_iid)

#endif // QXVIEWCOMPANIONINTERFACE_H
