// SPDX-License-Identifier: MIT
#include "QxNotificationPresenter.h"

#include <QtCore/QPointer>
#include <QtCore/QtPlugin>

namespace {

QxNotificationPresenter::Deliver &delivered()
{
    static QxNotificationPresenter::Deliver deliver;
    return deliver;
}

// Offers QtWebKit notifications only: for every other extension the engine
// keeps its own behaviour.
class NotificationPlugin : public QObject, public QWebKitPlatformPlugin
{
    Q_OBJECT
    Q_INTERFACES(QWebKitPlatformPlugin)

public:
    bool supportsExtension(Extension extension) const override { return extension == Notifications; }
    // One presenter for each notification; the engine deletes it.
    QObject *createExtension(Extension extension) const override
    {
        return extension == Notifications ? new QxNotificationPresenter : nullptr;
    }
};

QObject *pluginInstance()
{
    static QPointer<QObject> instance;
    if (!instance)
        instance = new NotificationPlugin;
    return instance;
}

// No metadata: Qt's loaders of other plug-in kinds find nothing to take here.
const char *pluginMetaData()
{
    return "";
}

} // namespace

void QxNotificationPresenter::install(Deliver deliver)
{
    const bool first = !delivered();
    delivered() = std::move(deliver);
    if (first)
        qRegisterStaticPluginFunction(QStaticPlugin { pluginInstance, pluginMetaData });
}

void QxNotificationPresenter::showNotification(const QWebNotificationData *data)
{
    if (data && delivered())
        delivered()(data->title(), data->message(), data->iconUrl(), data->openerPageUrl());
}

#include "QxNotificationPresenter.moc"
#include "moc_QxNotificationPresenter.cpp"
