// SPDX-License-Identifier: MIT
#include "ViewDriver.h"

#include <QxHostPluginFactory.h>
#include <QxHostView.h>

#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream(stdout) << "plug-in directory: " << QxHostPluginFactory::defaultPluginDirectory() << '\n';

    QxHostView host;
    ViewDriver driver;
    // The factory reports each view it makes; the driver starts once
    // QtWebKit's call that made it has returned.
    QObject::connect(host.pluginFactory(), &QxHostPluginFactory::objectCreated, &driver, &ViewDriver::drive,
                     Qt::QueuedConnection);
    host.setHtml(QStringLiteral("<object type=\"application/x-morvanta-webkit\" width=\"400\" height=\"300\"></object>"));
    host.resize(440, 340);
    host.show();
    return app.exec();
}
