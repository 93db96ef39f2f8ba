#include "QxWebPluginFactory.h"

#include "plugin/QxWebKitPluginInterface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QPluginLoader>

namespace {

QList<QWebPluginFactory::Plugin> s_plugins;
bool s_scanPending = true;

// What the one scan found, kept for the process, so that a factory created
// after the scan creates the same objects as the one that ran it.
QList<QList<QWebPluginFactory::Plugin>> s_pluginLists;
QList<QxWebKitPluginInterface *> s_interfaces;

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
    if (s_scanPending) {
        s_scanPending = false;
        s_plugins.clear();
        for (const QString &path : paths)
            loadPlugins(path, s_plugins);
    }
    adoptFoundInterfaces();
    return s_plugins;
}

void QxWebPluginFactory::loadPlugins(const QString &path, QList<Plugin> &plugins) const
{
    QDir dir(path);
    const QStringList entries = dir.entryList(QStringList(), QDir::NoFilter, QDir::NoSort);
    for (const QString &name : entries) {
        qDebug() << "load plugins: " << name;
        QPluginLoader loader(dir.filePath(name));
        QObject *root = loader.instance();
        // qobject_cast by the identifier string, so any build of the interface matches.
        QxWebKitPluginInterface *interface = root
                ? static_cast<QxWebKitPluginInterface *>(root->qt_metacast(QxWebKitPluginInterface_iid))
                : nullptr;
        if (!interface)
            continue;
        plugins.append(interface->plugins());
        s_pluginLists.append(interface->plugins());
        s_interfaces.append(interface);
        // The loader goes out of scope without unloading: the library stays.
    }
}

void QxWebPluginFactory::adoptFoundInterfaces() const
{
    if (m_interfaces.size() != s_interfaces.size()) {
        m_pluginLists = s_pluginLists;
        m_interfaces = s_interfaces;
    }
}

QObject *QxWebPluginFactory::create(const QString &mimeType, const QUrl &url,
                                    const QStringList &argumentNames,
                                    const QStringList &argumentValues) const
{
    if (s_scanPending)
        plugins();
    adoptFoundInterfaces();

    const QString wanted = mimeType.toUpper();
    for (int i = 0; i < m_pluginLists.size(); ++i) {
        for (const Plugin &plugin : m_pluginLists.at(i)) {
            for (const MimeType &type : plugin.mimeTypes) {
                if (type.name.toUpper() == wanted)
                    return m_interfaces.at(i)->create(mimeType, url, argumentNames, argumentValues);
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
