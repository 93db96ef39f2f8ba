// SPDX-License-Identifier: MIT
#ifndef QXHOSTPLUGINFACTORY_H
#define QXHOSTPLUGINFACTORY_H

#include "qxwebkithost_export.h"

#include <QtCore/QList>
#include <QtWebKit/QWebPluginFactory>

#include <memory>

class QxHostPluginFactoryPrivate;

// The host side of the plug-in boundary: loads every QxWebKitPluginInterface
// plug-in of one directory and serves their MIME types to the host's pages.
// QxHostView installs one; a host with a QWebView of its own can install it
// with QWebPage::setPluginFactory.
class QXWEBKITHOST_EXPORT QxHostPluginFactory : public QWebPluginFactory
{
    Q_OBJECT

public:
    explicit QxHostPluginFactory(const QString &pluginDirectory, QObject *parent = nullptr);
    ~QxHostPluginFactory() override;

    // The plug-in directory that belongs with this library: the installed
    // one (<prefix>/lib/qxwebkit, links resolved), wherever the prefix was
    // unpacked, or the build tree's.
    static QString defaultPluginDirectory();

    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url,
                    const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

    // Every object handed out so far that is still alive, oldest first.
    QList<QObject *> createdObjects() const;
    QStringList loadErrors() const;

Q_SIGNALS:
    // A plug-in object was handed to QtWebKit for an element of a page.
    void objectCreated(QObject *object);

private:
    // Every field lives behind it: adding one leaves the size hosts were built with.
    const std::unique_ptr<QxHostPluginFactoryPrivate> d;
};

#endif // QXHOSTPLUGINFACTORY_H
