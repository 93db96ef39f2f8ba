// SPDX-License-Identifier: MIT
#include "ViewDriver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QTextStream>
#include <QtCore/QVariant>

void ViewDriver::drive(QObject *view)
{
    if (m_view)
        return;
    m_view = view;
    // The view's class is the plug-in's, not the host's: its signals are
    // connected by signature.
    connect(view, SIGNAL(onTitleChanged(QObject*,QString)), this, SLOT(titleChanged(QObject*,QString)));
    connect(view, SIGNAL(onLoadFinished(QObject*,bool)), this, SLOT(loadFinished(QObject*,bool)));
    // And its slots are called by name, with the types of their signatures.
    QMetaObject::invokeMethod(view, "setUserAgent", Q_ARG(QString, QStringLiteral("ViewFromCpp/1.0")));
    QMetaObject::invokeMethod(view, "html", Q_ARG(QVariant, QStringLiteral("<title>From C++</title><h1>Hello</h1>")),
                              Q_ARG(QString, QStringLiteral("file:///")));
}

void ViewDriver::titleChanged(QObject *sender, const QString &title)
{
    Q_UNUSED(sender)
    QTextStream(stdout) << "title: " << title << '\n';
}

void ViewDriver::loadFinished(QObject *sender, bool ok)
{
    QVariant agent;
    QMetaObject::invokeMethod(sender, "eval", Q_RETURN_ARG(QVariant, agent),
                              Q_ARG(QVariant, QStringLiteral("navigator.userAgent")));
    // Defaulted arguments may be left out: screenshot() is screenshot(0, 0, 0, 0).
    QString picture;
    QMetaObject::invokeMethod(sender, "screenshot", Q_RETURN_ARG(QString, picture));
    QTextStream(stdout) << "loaded: " << (ok ? "yes" : "no") << ", user agent " << agent.toString()
                        << ", picture of " << picture.size() << " base64 characters\n";
    QCoreApplication::exit(ok && agent == QLatin1String("ViewFromCpp/1.0") && !picture.isEmpty() ? 0 : 1);
}
