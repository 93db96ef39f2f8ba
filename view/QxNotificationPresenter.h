// SPDX-License-Identifier: MIT
#ifndef QXNOTIFICATIONPRESENTER_H
#define QXNOTIFICATIONPRESENTER_H

#include <QtCore/QUrl>
#include <QtWebKit/qwebkitplatformplugin.h>

#include <functional>

// Hands the notifications pages show to the host. QtWebKit gives them to Qt
// code only through the presenter of a platform plug-in (without one it
// shows them in the system tray), and asks for that plug-in once for the
// process: the plug-in is registered as a static one, the first place
// QtWebKit looks. The engine names no page, only the address of the main
// frame's document that showed one.
//
// Built without type information, as QtWebKit is: its presenter base has
// none to refer to.
class QxNotificationPresenter : public QWebNotificationPresenter
{
    Q_OBJECT

public:
    using Deliver = std::function<void(const QString &title, const QString &body, const QUrl &iconUrl,
                                       const QUrl &pageUrl)>;

    // Registers the plug-in, once; every notification from then on goes to
    // deliver and to nothing else. Before QtWebKit first shows one.
    static void install(Deliver deliver);

    void showNotification(const QWebNotificationData *data) override;
};

#endif // QXNOTIFICATIONPRESENTER_H
