// SPDX-License-Identifier: MIT
#include "QxHostPluginFactory.h"

#include "QxHostLogging.h"
#include "QxRemoteInspectorGuard.h"

#include <QxLogging.h>

#include <QxPluginCatalogue.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWebKitWidgets/QWebView>

#include <dlfcn.h>

class QxHostPluginFactoryPrivate
{
public:
    // Case-insensitive, the kit's documented rule for host pages; the
    // directory is the kit's own, so only its libraries are tried and every
    // one that serves nothing is worth a line.
    QxPluginCatalogue catalogue { QxPluginCatalogue::MimeMatch::CaseFolded, QxPluginCatalogue::Failures::All,
                                  QxPluginCatalogue::Entries::Libraries };
    QStringList loadErrors;
    QList<QPointer<QObject>> created;
};

QxHostPluginFactory::QxHostPluginFactory(const QString &pluginDirectory, QObject *parent)
    : QWebPluginFactory(parent)
    , d(new QxHostPluginFactoryPrivate)
{
    d->catalogue.scan(pluginDirectory);
    const QList<QxPluginCatalogue::LoadError> errors = d->catalogue.loadErrors();
    for (const QxPluginCatalogue::LoadError &error : errors) {
        d->loadErrors.append(error.message());
        qCWarning(lcHost, "QxHostPluginFactory: %s", qUtf8Printable(d->loadErrors.last()));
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

QList<QWebPluginFactory::Plugin> QxHostPluginFactory::plugins() const
{
    return d->catalogue.plugins();
}

QObject *QxHostPluginFactory::create(const QString &mimeType, const QUrl &url,
                                     const QStringList &argumentNames,
                                     const QStringList &argumentValues) const
{
    QString error;
    QObject *object = d->catalogue.create(mimeType, url, argumentNames, argumentValues, &error);
    if (!object) {
        if (!error.isEmpty())
            qCWarning(lcHost, "QxHostPluginFactory: %s", qUtf8Printable(error));
        return nullptr;
    }
    if (auto *view = qobject_cast<QWebView *>(object))
        QxRemoteInspectorGuard::guard(view, "an embedded view's page");
    // A host page that embeds view after view keeps no trace of those gone.
    d->created.removeAll(QPointer<QObject>());
    d->created.append(object);
    emit const_cast<QxHostPluginFactory *>(this)->objectCreated(object);
    return object;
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
