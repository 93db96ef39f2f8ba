// SPDX-License-Identifier: MIT
#ifndef QXOTHERPLUGIN_H
#define QXOTHERPLUGIN_H

#include <QtCore/QObject>
#include <QtCore/QtPlugin>

// A Qt plug-in of some other interface, which the nested plug-in scan must
// load and then leave alone.
class QxOtherPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qxwebkit.tests.OtherInterface/1.0")
};

#endif // QXOTHERPLUGIN_H
