// SPDX-License-Identifier: MIT
#ifndef QXWEBPLUGINFACTORY_H
#define QXWEBPLUGINFACTORY_H

#include <QtCore/QPointer>
#include <QtWebKit/QWebPluginFactory>

class QWebPage;

// Serves the object and embed elements of pages shown inside a view from the
// libraries in the application's library paths that implement
// QxWebKitPluginInterface. The paths are scanned once per process, and what
// the scan found serves every factory of the process. A nested view is made
// only while every document of the page is local (file: or qrc:).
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
    static void scan();
    bool showsOnlyLocalDocuments() const;

    QPointer<QWebPage> m_page;
};

#endif // QXWEBPLUGINFACTORY_H
