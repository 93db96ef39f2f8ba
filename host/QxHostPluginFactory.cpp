// SPDX-License-Identifier: MIT
#include "QxHostPluginFactory.h"

#include "QxHostLogging.h"

#include <QxWebKitPluginInterface.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <dlfcn.h>

class QxHostPluginFactoryPrivate
{
public:
    struct Entry {
        QxWebKitPluginInterface *interface;
        QList<QWebPluginFactory::Plugin> plugins;
    };
    QList<Entry> entries;
    QStringList loadErrors;
    QList<QPointer<QObject>> created;
};

QxHostPluginFactory::QxHostPluginFactory(const QString &pluginDirectory, QObject *parent)
    : QWebPluginFactory(parent)
    , d(new QxHostPluginFactoryPrivate)
{
    const auto fail = [this](const QString &error) {
        d->loadErrors.append(error);
        qCWarning(lcHost, "QxHostPluginFactory: %s", qUtf8Printable(error));
    };
    const QFileInfo directory(pluginDirectory);
    if (!directory.isDir()) {
        fail(QStringLiteral("the plug-in directory \"%1\" %2").arg(pluginDirectory,
             directory.exists() ? QStringLiteral("is not a directory") : QStringLiteral("does not exist")));
        return;
    }
    if (!directory.isReadable() || !directory.isExecutable()) {
        fail(QStringLiteral("the plug-in directory \"%1\" cannot be read").arg(pluginDirectory));
        return;
    }
    QDir dir(pluginDirectory);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (!QLibrary::isLibrary(name))
            continue;
        QPluginLoader loader(dir.filePath(name));
        QObject *root = loader.instance();
        if (!root) {
            fail(loader.errorString());
            continue;
        }
        QxWebKitPluginInterface *interface = qobject_cast<QxWebKitPluginInterface *>(root);
        if (!interface) {
            fail(QStringLiteral("\"%1\" is not a QxWebKitPluginInterface plug-in").arg(loader.fileName()));
            continue;
        }
        d->entries.append(QxHostPluginFactoryPrivate::Entry { interface, interface->plugins() });
    }
}

QxHostPluginFactory::~QxHostPluginFactory() = default;

QString QxHostPluginFactory::defaultPluginDirectory()
{
    // Found from this library's own file, so a relocated prefix works too.
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&QxHostPluginFactory::defaultPluginDirectory), &info) || !info.dli_fname)
        return QStringLiteral(QXWEBKITHOST_INSTALLED_PLUGIN_DIR);
    // The loader names the library by the path it found it on, which may
    // pass through a link (/lib to /usr/lib on Debian): the directory the
    // package installed into is the real one.
    const QFileInfo library(QFile::decodeName(info.dli_fname));
    const QString real = library.absoluteDir().canonicalPath();
    const QDir libraryDir(real.isEmpty() ? library.absolutePath() : real);
    const QString installed = QDir::cleanPath(libraryDir.filePath(QStringLiteral(QXWEBKITHOST_PLUGIN_DIR_FROM_LIBDIR)));
    const QString buildTree = QDir::cleanPath(libraryDir.filePath(QStringLiteral("../plugins")));
    return !QFileInfo(installed).isDir() && QFileInfo(buildTree).isDir() ? buildTree : installed;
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
    for (const QxHostPluginFactoryPrivate::Entry &entry : qAsConst(d->entries))
        all.append(entry.plugins);
    return all;
}

QObject *QxHostPluginFactory::create(const QString &mimeType, const QUrl &url,
                                     const QStringList &argumentNames,
                                     const QStringList &argumentValues) const
{
    for (const QxHostPluginFactoryPrivate::Entry &entry : qAsConst(d->entries)) {
        for (const Plugin &plugin : entry.plugins) {
            for (const MimeType &type : plugin.mimeTypes) {
                if (type.name.compare(mimeType, Qt::CaseInsensitive) == 0) {
                    QObject *object = entry.interface->create(mimeType, url, argumentNames, argumentValues);
                    if (object) {
                        d->created.append(object);
                        emit const_cast<QxHostPluginFactory *>(this)->objectCreated(object);
                    } else {
                        qCWarning(lcHost, "QxHostPluginFactory: the plug-in made no object for %s", qUtf8Printable(mimeType));
                    }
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
    for (const QPointer<QObject> &object : qAsConst(d->created)) {
        if (object)
            alive.append(object.data());
    }
    return alive;
}

QStringList QxHostPluginFactory::loadErrors() const
{
    return d->loadErrors;
}
