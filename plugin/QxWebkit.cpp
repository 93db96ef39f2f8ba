// SPDX-License-Identifier: MIT
#include "QxWebkit.h"

#include <QxWebView.h>

QList<QWebPluginFactory::Plugin> QxWebkit::plugins() const
{
    QWebPluginFactory::MimeType mimeType;
    mimeType.name = QStringLiteral(QxWebKitPluginInterface_mimeType);
    mimeType.description = QStringLiteral(QxWebKitPluginInterface_mimeDescription);

    QWebPluginFactory::Plugin plugin;
    plugin.mimeTypes.append(mimeType);

    return QList<QWebPluginFactory::Plugin>() << plugin;
}

QObject *QxWebkit::create(const QString &mimeType, const QUrl &url,
                          const QStringList &argumentNames,
                          const QStringList &argumentValues) const
{
    // Choosing by MIME type is the calling factory's job.
    Q_UNUSED(mimeType)
    Q_UNUSED(url)
    Q_UNUSED(argumentNames)
    Q_UNUSED(argumentValues)

    QxWebView *view = new QxWebView;
    view->setObjectName(QStringLiteral(QxWebKitPluginInterface_viewName));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}
