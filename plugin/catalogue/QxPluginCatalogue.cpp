// SPDX-License-Identifier: MIT
#include "QxPluginCatalogue.h"

#include "QxWebKitPluginInterface.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>
#include <QtCore/QPluginLoader>
#include <QtCore/QSet>

QxPluginCatalogue::QxPluginCatalogue(MimeMatch match, Failures failures, Entries entries)
    : m_match(match)
    , m_failures(failures)
    , m_entries(entries)
{
}

QxPluginCatalogue::~QxPluginCatalogue() = default;

QString QxPluginCatalogue::LoadError::message() const
{
    switch (kind) {
    case Directory:
        return QStringLiteral("the plug-in directory \"%1\" %2").arg(path, reason);
    case Library:
        return QStringLiteral("plug-in \"%1\" does not load: %2").arg(path, reason);
    case Interface:
        break;
    }
    return QStringLiteral("plug-in \"%1\" does not load: its root object is not a QxWebKitPluginInterface").arg(path);
}

void QxPluginCatalogue::fail(LoadError::Kind kind, const QString &path, const QString &reason, bool namesInterface)
{
    if (m_failures == Failures::All || namesInterface)
        m_loadErrors.append({ kind, path, reason });
}

void QxPluginCatalogue::scan(const QString &directory)
{
    const QFileInfo info(directory);
    if (!info.isDir()) {
        fail(LoadError::Directory, directory,
             info.exists() ? QStringLiteral("is not a directory") : QStringLiteral("does not exist"), false);
        return;
    }
    if (!info.isReadable() || !info.isExecutable()) {
        fail(LoadError::Directory, directory, QStringLiteral("cannot be read"), false);
        return;
    }
    const QDir dir(directory);
    // By name ignoring case: the order decides who serves a type two declare.
    const QStringList names = m_entries == Entries::Libraries
                                      ? dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)
                                      // QDir's defaults: every file and sub-directory, "." and ".." too.
                                      : dir.entryList(QStringList(), QDir::NoFilter, QDir::NoSort);
    // A library and the links to it (libx.so, libx.so.1) are one library.
    QSet<QString> seen;
    for (const QString &name : names) {
        if (m_entries == Entries::Libraries) {
            // Loading runs a library's static constructors: nothing that is
            // not named like one is tried.
            if (!QLibrary::isLibrary(name))
                continue;
            const QString canonical = QFileInfo(dir.filePath(name)).canonicalFilePath();
            if (canonical.isEmpty() || seen.contains(canonical))
                continue;
            seen.insert(canonical);
        }
        QPluginLoader loader(dir.filePath(name));
        QObject *root = loader.instance();
        // The cast compares the interface identifier string.
        QxWebKitPluginInterface *interface = qobject_cast<QxWebKitPluginInterface *>(root);
        if (!interface) {
            const bool namesInterface = loader.metaData().value(QStringLiteral("IID")).toString()
                                        == QLatin1String(QxWebKitPluginInterface_iid);
            if (root)
                fail(LoadError::Interface, loader.fileName(), QString(), namesInterface);
            else
                fail(LoadError::Library, loader.fileName(), loader.errorString(), namesInterface);
            continue;
        }
        m_libraries.append({ loader.fileName(), interface->plugins(), interface, root });
        // The loader goes out of scope without unloading: the library stays.
    }
}

QList<QWebPluginFactory::Plugin> QxPluginCatalogue::plugins() const
{
    QList<QWebPluginFactory::Plugin> all;
    for (const Library &library : m_libraries)
        all.append(library.plugins);
    return all;
}

bool QxPluginCatalogue::matches(const QString &declared, const QString &mimeType) const
{
    if (m_match == MimeMatch::UpperCased)
        return declared.toUpper() == mimeType.toUpper();
    return declared.compare(mimeType, Qt::CaseInsensitive) == 0;
}

int QxPluginCatalogue::indexOf(const QString &mimeType) const
{
    for (int i = 0; i < m_libraries.size(); ++i) {
        for (const QWebPluginFactory::Plugin &plugin : m_libraries.at(i).plugins) {
            for (const QWebPluginFactory::MimeType &type : plugin.mimeTypes) {
                if (matches(type.name, mimeType))
                    return i;
            }
        }
    }
    return -1;
}

QString QxPluginCatalogue::fileNameAt(int index) const
{
    return m_libraries.value(index).fileName;
}

QxWebKitPluginInterface *QxPluginCatalogue::interfaceAt(int index, QString *error)
{
    Library &library = m_libraries[index];
    // A host may delete a library's root object; the library stays loaded
    // and hands out a fresh root, so the stored interface must not be used.
    if (!library.root) {
        QPluginLoader loader(library.fileName);
        library.root = loader.instance();
        library.interface = qobject_cast<QxWebKitPluginInterface *>(library.root);
        if (!library.interface && error)
            *error = loader.errorString();
    }
    return library.interface;
}

QObject *QxPluginCatalogue::create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                                   const QStringList &argumentValues, QString *error)
{
    const int index = indexOf(mimeType);
    if (index < 0)
        return nullptr;
    QString reason;
    QxWebKitPluginInterface *interface = interfaceAt(index, &reason);
    if (!interface) {
        *error = QStringLiteral("plug-in \"%1\" gives no new root object: %2").arg(fileNameAt(index), reason);
        return nullptr;
    }
    QObject *object = interface->create(mimeType, url, argumentNames, argumentValues);
    if (!object)
        *error = QStringLiteral("plug-in \"%1\" made no object for %2").arg(fileNameAt(index), mimeType);
    return object;
}
