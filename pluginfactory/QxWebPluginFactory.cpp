// SPDX-License-Identifier: MIT
#include "QxWebPluginFactory.h"

#include <QxLogging.h>

#include <QxWebKitPluginInterface.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>
#include <QtWebKit/QWebSecurityOrigin>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

namespace {

// What the one scan found, kept for the process rather than in the factory
// that happened to run it, so that every view's factory creates the objects
// its plugins() reports.
struct Library {
    QList<QWebPluginFactory::Plugin> plugins;
    QxWebKitPluginInterface *interface;
    QPointer<QObject> root;
    QString fileName;
};

QList<Library> s_libraries;
bool s_scanPending = true;

// By security origin, which a frame that has loaded nothing of its own takes
// from the document that made it, and which no <base> element changes.
bool framesAreLocal(QWebFrame *frame)
{
    const QString scheme = frame->securityOrigin().scheme();
    if (scheme != QLatin1String("file") && scheme != QLatin1String("qrc"))
        return false;
    const QList<QWebFrame *> children = frame->childFrames();
    for (QWebFrame *child : children) {
        if (!framesAreLocal(child))
            return false;
    }
    return true;
}

} // namespace

QxWebPluginFactory::QxWebPluginFactory(QObject *page)
    : QWebPluginFactory(nullptr)
    , m_page(qobject_cast<QWebPage *>(page))
{
}

QxWebPluginFactory::~QxWebPluginFactory() = default;

QList<QWebPluginFactory::Plugin> QxWebPluginFactory::plugins() const
{
    scan();
    QList<Plugin> plugins;
    for (const Library &library : qAsConst(s_libraries))
        plugins.append(library.plugins);
    return plugins;
}

void QxWebPluginFactory::scan()
{
    if (!s_scanPending)
        return;
    s_scanPending = false;
    const QStringList paths = QCoreApplication::libraryPaths();
    for (const QString &path : paths)
        loadPlugins(path);
}

void QxWebPluginFactory::loadPlugins(const QString &path)
{
    QDir dir(path);
    // No filters and no sort of our own: the directory's defaults list every
    // entry by name, ignoring case, which decides who wins a shared MIME type.
    const QStringList entries = dir.entryList(QStringList(), QDir::NoFilter, QDir::NoSort);
    for (const QString &name : entries) {
        QPluginLoader loader(dir.filePath(name));
        QObject *root = loader.instance();
        // The cast compares the interface identifier string.
        QxWebKitPluginInterface *interface = qobject_cast<QxWebKitPluginInterface *>(root);
        if (!interface) {
            // The library paths hold all kinds of files and plug-ins: only
            // one that says it is of this interface and fails is worth a line.
            if (loader.metaData().value(QStringLiteral("IID")).toString() == QLatin1String(QxWebKitPluginInterface_iid))
                qCWarning(lcPlugins, "plug-in %s does not load: %s", qUtf8Printable(QxLogging::quoted(loader.fileName())),
                          qUtf8Printable(root ? QStringLiteral("its root object does not implement the interface") : loader.errorString()));
            continue;
        }
        s_libraries.append({ interface->plugins(), interface, root, loader.fileName() });
        // The loader goes out of scope without unloading: the library stays.
    }
}

QxWebKitPluginInterface *QxWebPluginFactory::interfaceAt(int index)
{
    Library &library = s_libraries[index];
    // A host may delete a library's root object; the library stays loaded
    // and hands out a fresh root, so the stored interface must not be used.
    if (!library.root) {
        QPluginLoader loader(library.fileName);
        library.root = loader.instance();
        library.interface = qobject_cast<QxWebKitPluginInterface *>(library.root);
        if (!library.interface)
            qCWarning(lcPlugins, "plug-in %s gives no new root object: %s",
                      qUtf8Printable(QxLogging::quoted(library.fileName)), qUtf8Printable(loader.errorString()));
    }
    return library.interface;
}

bool QxWebPluginFactory::showsOnlyLocalDocuments() const
{
    return m_page && framesAreLocal(m_page->mainFrame());
}

QObject *QxWebPluginFactory::create(const QString &mimeType, const QUrl &url,
                                    const QStringList &argumentNames,
                                    const QStringList &argumentValues) const
{
    scan();

    const QString wanted = mimeType.toUpper();
    // Through a view's slots a page reads and writes local files: a document
    // from the network, or a page holding one, gets no view.
    if (wanted == QStringLiteral(QxWebKitPluginInterface_mimeType).toUpper() && !showsOnlyLocalDocuments()) {
        qCInfo(lcPlugins, "nested view refused in %s: a document of the page is not local (file: or qrc:)",
               qUtf8Printable(QxLogging::quoted(m_page ? m_page->mainFrame()->url().toString(QUrl::RemovePassword) : QString())));
        return nullptr;
    }
    for (int i = 0; i < s_libraries.size(); ++i) {
        for (const Plugin &plugin : qAsConst(s_libraries.at(i).plugins)) {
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
