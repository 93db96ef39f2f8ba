// SPDX-License-Identifier: MIT
#include "DialogCanceller.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QDialog>

DialogCanceller::~DialogCanceller()
{
    uninstall();
}

void DialogCanceller::install()
{
    qApp->installEventFilter(this);
}

void DialogCanceller::uninstall()
{
    qApp->removeEventFilter(this);
}

bool DialogCanceller::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *dialog = qobject_cast<QDialog *>(watched))
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
