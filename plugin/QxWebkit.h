// SPDX-License-Identifier: MIT
#ifndef QXWEBKIT_H
#define QXWEBKIT_H

#include "QxWebKitPluginInterface.h"

#include <QtCore/QObject>

class QxWebkit : public QObject, public QxWebKitPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QxWebKitPluginInterface_iid)
    Q_INTERFACES(QxWebKitPluginInterface)

public:
    QList<QWebPluginFactory::Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url,
                    const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;
};

#endif // QXWEBKIT_H
