#include "HostFactory.h"

#include <QxWebKitPluginInterface.h>

#include <QtCore/QDir>
#include <QtCore/QPluginLoader>

HostFactory::HostFactory(const QString &directory, QObject *parent)
    : QWebPluginFactory(parent)
{
    const QDir dir(directory);
    for (const QString &name : dir.entryList(QDir::Files)) {
        QPluginLoader loader(dir.filePath(name));
        if (auto *interface = qobject_cast<QxWebKitPluginInterface *>(loader.instance()))
            m_interfaces.append(interface);
    }
}

QList<QWebPluginFactory::Plugin> HostFactory::plugins() const
{
    QList<Plugin> all;
    for (QxWebKitPluginInterface *interface : m_interfaces)
        all += interface->plugins();
    return all;
}

QObject *HostFactory::create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                             const QStringList &argumentValues) const
{
    for (QxWebKitPluginInterface *interface : m_interfaces) {
        for (const Plugin &plugin : interface->plugins()) {
            for (const MimeType &type : plugin.mimeTypes) {
                if (type.name.compare(mimeType, Qt::CaseInsensitive) == 0)
                    return interface->create(mimeType, url, argumentNames, argumentValues);
            }
        }
    }
    return nullptr;
}
