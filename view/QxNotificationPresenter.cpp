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
    // Real metadata: Qt's loaders of every plug-in kind read the metadata of
    // each static plug-in, and the IID tells them this one is none of theirs.
    // (This file is built as a static plug-in's, see CMakeLists.txt.)
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.WebKit.PlatformPlugin/1.9")
    Q_INTERFACES(QWebKitPlatformPlugin)

public:
    bool supportsExtension(Extension extension) const override { return extension == Notifications; }
    // One presenter for each notification; the engine deletes it.
    QObject *createExtension(Extension extension) const override
    {
        return extension == Notifications ? new QxNotificationPresenter : nullptr;
    }
};

} // namespace

// Made by moc for the plug-in above, at the end of this file.
const QStaticPlugin qt_static_plugin_NotificationPlugin();

void QxNotificationPresenter::install(Deliver deliver)
{
    const bool first = !delivered();
    delivered() = std::move(deliver);
    if (first)
        qRegisterStaticPluginFunction(qt_static_plugin_NotificationPlugin());
}

void QxNotificationPresenter::showNotification(const QWebNotificationData *data)
{
    if (data && delivered())
        delivered()(data->title(), data->message(), data->iconUrl(), data->openerPageUrl());
}

// The plug-in module's own metadata is what Qt's plug-in loader reads from
// the module's metadata section, first come first read: this one, read only
// through its static plug-in entry, stays out of that section.
#undef QT_PLUGIN_METADATA_SECTION
#define QT_PLUGIN_METADATA_SECTION
#include "QxNotificationPresenter.moc"
#include "moc_QxNotificationPresenter.cpp"
