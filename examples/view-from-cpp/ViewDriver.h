// SPDX-License-Identifier: MIT
#ifndef VIEWDRIVER_H
#define VIEWDRIVER_H

#include <QtCore/QObject>
#include <QtCore/QPointer>

// Drives one embedded view from C++: connects to its signals and calls its
// slots by their signatures, as a host page's script does by name.
class ViewDriver : public QObject
{
    Q_OBJECT

public slots:
    void drive(QObject *view);

private slots:
    // Slots of our own, with the signatures of the view's signals.
    void titleChanged(QObject *sender, const QString &title);
    void loadFinished(QObject *sender, bool ok);

private:
    QPointer<QObject> m_view;
};

#endif // VIEWDRIVER_H
