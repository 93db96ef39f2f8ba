#ifndef QXWEBPLUGINFACTORY_H
#define QXWEBPLUGINFACTORY_H

#include <QtWebKit/QWebPluginFactory>

class QxWebKitPluginInterface;

// Serves the object and embed elements of pages shown inside a view from the
// libraries in the application's library paths that implement
// QxWebKitPluginInterface. The paths are scanned once per process.
class QxWebPluginFactory : public QWebPluginFactory
{
    Q_OBJECT

public:
    explicit QxWebPluginFactory(QObject *page = nullptr);
    ~QxWebPluginFactory() override;

    QList<Plugin> plugins() const override;
    QObject *create(const QString &mimeType, const QUrl &url,
                    const QStringList &argumentNames,
                    const QStringList &argumentValues) const override;
    bool extension(Extension extension, const ExtensionOption *option = nullptr,
                   ExtensionReturn *output = nullptr) override;
    bool supportsExtension(Extension extension) const override;

private:
    void loadPlugins(const QString &path, QList<Plugin> &plugins) const;
    void adoptFoundInterfaces() const;

    mutable QList<QList<Plugin>> m_pluginLists;
    mutable QList<QxWebKitPluginInterface *> m_interfaces;
};

#endif // QXWEBPLUGINFACTORY_H
