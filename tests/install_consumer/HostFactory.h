#ifndef HOSTFACTORY_H
#define HOSTFACTORY_H

#include <QtWebKit/QWebPluginFactory>

class QxWebKitPluginInterface;

// The smallest host-side factory: the QxWebkit plug-ins of one directory.
class HostFactory : public QWebPluginFactory
{
    Q_OBJECT

public:
    explicit HostFactory(const QString &directory, QObject *parent = nullptr);

    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;

private:
    QList<QxWebKitPluginInterface *> m_interfaces;
};

#endif // HOSTFACTORY_H
