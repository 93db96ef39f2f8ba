// SPDX-License-Identifier: MIT
#ifndef QXWEBKITPLUGININTERFACE_H
#define QXWEBKITPLUGININTERFACE_H

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QtPlugin>
#include <QtWebKit/QWebPluginFactory>

// The one identifier shared by the plug-in metadata, the interface declaration,
// the nested-plug-in loader and every host. Hosts must be built with this value.
#define QxWebKitPluginInterface_iid "com.morvanta.QxWebKitPluginInterface/1.0"

// The rest of the protocol: the type of the <object> elements that embed a
// view, the description the plug-in gives it, and the object name of every
// view the plug-in makes.
#define QxWebKitPluginInterface_mimeType "application/x-morvanta-webkit"
#define QxWebKitPluginInterface_mimeDescription "morvanta-webkit"
#define QxWebKitPluginInterface_viewName "morvanta-webkit"

class QxWebKitPluginInterface
{
public:
    virtual ~QxWebKitPluginInterface() {}

    virtual QList<QWebPluginFactory::Plugin> plugins() const = 0;
    virtual QObject *create(const QString &mimeType, const QUrl &url,
                            const QStringList &argumentNames,
                            const QStringList &argumentValues) const = 0;
};

Q_DECLARE_INTERFACE(QxWebKitPluginInterface, QxWebKitPluginInterface_iid)

#endif // QXWEBKITPLUGININTERFACE_H
