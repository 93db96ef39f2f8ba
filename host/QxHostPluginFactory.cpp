#include "QxHostPluginFactory.h"

#include "plugin/QxWebKitPluginInterface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPluginLoader>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

QxHostPluginFactory::QxHostPluginFactory(const QString &pluginDirectory, QObject *parent)
    : QWebPluginFactory(parent)
{
    QDir dir(pluginDirectory);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (!QLibrary::isLibrary(name))
            continue;
        QPluginLoader loader(dir.filePath(name));
        QObject *root = loader.instance();
        if (!root) {
            m_loadErrors.append(loader.errorString());
            continue;
        }
        QxWebKitPluginInterface *interface = qobject_cast<QxWebKitPluginInterface *>(root);
        if (!interface)
            continue;
        m_entries.append(Entry { interface, interface->plugins() });
    }
}

QxHostPluginFactory::~QxHostPluginFactory() = default;

QString QxHostPluginFactory::defaultPluginDirectory()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QStringList candidates = {
        appDir.filePath(QStringLiteral("../plugins")),
        appDir.filePath(QStringLiteral("../lib/qxwebkit")),
        appDir.filePath(QStringLiteral("plugins")),
    };
    for (const QString &candidate : candidates) {
        if (QDir(candidate).exists())
            return QDir::cleanPath(candidate);
    }
    return appDir.path();
}

void QxHostPluginFactory::releaseEmbeddedFocus(QWidget *hostView)
{
    QWidget *focused = QApplication::focusWidget();
    if (focused && hostView && hostView->isAncestorOf(focused))
        focused->clearFocus();
}

QList<QWebPluginFactory::Plugin> QxHostPluginFactory::plugins() const
{
    QList<Plugin> all;
    for (const Entry &entry : m_entries)
        all.append(entry.plugins);
    return all;
}

QObject *QxHostPluginFactory::create(const QString &mimeType, const QUrl &url,
                                     const QStringList &argumentNames,
                                     const QStringList &argumentValues) const
{
    for (const Entry &entry : m_entries) {
        for (const Plugin &plugin : entry.plugins) {
            for (const MimeType &type : plugin.mimeTypes) {
                if (type.name.compare(mimeType, Qt::CaseInsensitive) == 0) {
                    QObject *object = entry.interface->create(mimeType, url, argumentNames, argumentValues);
                    if (object)
                        m_created.append(object);
                    return object;
                }
            }
        }
    }
    return nullptr;
}

QList<QObject *> QxHostPluginFactory::createdObjects() const
{
    QList<QObject *> alive;
    for (const QPointer<QObject> &object : m_created) {
        if (object)
            alive.append(object.data());
    }
    return alive;
}

QStringList QxHostPluginFactory::loadErrors() const
{
    return m_loadErrors;
}
