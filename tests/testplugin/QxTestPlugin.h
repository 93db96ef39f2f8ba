// SPDX-License-Identifier: MIT
#ifndef QXTESTPLUGIN_H
#define QXTESTPLUGIN_H

#include <QxWebKitPluginInterface.h>

#include <QtCore/QObject>

// A second implementation of the plug-in interface, for the nested plug-in
// tests. Built several times; QXTEST_PLUGIN_LABEL tells the builds apart and
// names a MIME type that only that build declares.
class QxTestPlugin : public QObject, public QxWebKitPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QxWebKitPluginInterface_iid)
    Q_INTERFACES(QxWebKitPluginInterface)

public:
    QxTestPlugin();

    QList<QWebPluginFactory::Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url,
                    const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

private:
    // Counts the roots this library has made, so tests can tell a fresh one.
    const int m_serial;
};

#endif // QXTESTPLUGIN_H
