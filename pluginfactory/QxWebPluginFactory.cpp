#include "QxWebPluginFactory.h"

#include <QxWebKitPluginInterface.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>

namespace {

QList<QWebPluginFactory::Plugin> s_plugins;
bool s_scanPending = true;

// What the one scan found, kept for the process rather than in the factory
// that happened to run it, so that every view's factory creates the objects
// its plugins() reports. Entry i of each list describes the same library.
QList<QList<QWebPluginFactory::Plugin>> s_pluginLists;
QList<QxWebKitPluginInterface *> s_interfaces;
QList<QPointer<QObject>> s_roots;
QStringList s_fileNames;

} // namespace

QxWebPluginFactory::QxWebPluginFactory(QObject *page)
    : QWebPluginFactory(nullptr)
{
    Q_UNUSED(page)
}

QxWebPluginFactory::~QxWebPluginFactory() = default;

QList<QWebPluginFactory::Plugin> QxWebPluginFactory::plugins() const
{
    const QStringList paths = QCoreApplication::libraryPaths();
    qDebug() << "library paths:" << paths;
    if (!s_scanPending)
        return s_plugins;
    s_scanPending = false;
    s_plugins.clear();
    for (const QString &path : paths)
        loadPlugins(path, s_plugins);
    return s_plugins;
}

void QxWebPluginFactory::loadPlugins(const QString &path, QList<Plugin> &plugins)
{
    QDir dir(path);
    // No filters and no sort of our own: the directory's defaults list every
    // entry by name, ignoring case, which decides who wins a shared MIME type.
    const QStringList entries = dir.entryList(QStringList(), QDir::NoFilter, QDir::NoSort);
    for (const QString &name : entries) {
        qDebug() << "load plugins: " << name;
        QPluginLoader loader(dir.filePath(name));
        QObject *root = loader.instance();
        // The cast compares the interface identifier string.
        QxWebKitPluginInterface *interface = qobject_cast<QxWebKitPluginInterface *>(root);
        if (!interface)
            continue;
        plugins.append(interface->plugins());
        s_pluginLists.append(interface->plugins());
        s_interfaces.append(interface);
        s_roots.append(root);
        s_fileNames.append(loader.fileName());
        // The loader goes out of scope without unloading: the library stays.
    }
}

QxWebKitPluginInterface *QxWebPluginFactory::interfaceAt(int index)
{
    // A host may delete a library's root object; the library stays loaded
    // and hands out a fresh root, so the stored interface must not be used.
    if (!s_roots.at(index)) {
        QPluginLoader loader(s_fileNames.at(index));
        s_roots[index] = loader.instance();
        s_interfaces[index] = qobject_cast<QxWebKitPluginInterface *>(s_roots.at(index));
    }
    return s_interfaces.at(index);
}

QObject *QxWebPluginFactory::create(const QString &mimeType, const QUrl &url,
                                    const QStringList &argumentNames,
                                    const QStringList &argumentValues) const
{
    if (s_scanPending)
        plugins();

    const QString wanted = mimeType.toUpper();
    for (int i = 0; i < s_pluginLists.size(); ++i) {
        for (const Plugin &plugin : s_pluginLists.at(i)) {
            for (const MimeType &type : plugin.mimeTypes) {
                if (type.name.toUpper() != wanted)
                    continue;
                QxWebKitPluginInterface *interface = interfaceAt(i);
                return interface ? interface->create(mimeType, url, argumentNames, argumentValues) : nullptr;
            }
        }
    }
    return nullptr;
}

bool QxWebPluginFactory::extension(Extension extension, const ExtensionOption *option,
                                   ExtensionReturn *output)
{
    Q_UNUSED(extension)
    Q_UNUSED(option)
    Q_UNUSED(output)
    return true;
}

bool QxWebPluginFactory::supportsExtension(Extension extension) const
{
    Q_UNUSED(extension)
    return true;
}
