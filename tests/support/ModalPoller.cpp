// SPDX-License-Identifier: MIT
#include "ModalPoller.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

ModalPoller::ModalPoller(Handler handle, int giveUpMs)
    : m_handle(std::move(handle))
    , m_giveUpMs(giveUpMs)
{
    m_waited.start();
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalPoller::poll);
    m_timer.start();
}

void ModalPoller::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    m_sawModal = true;
    if (!m_handle(modal) && m_waited.elapsed() < m_giveUpMs)
        return;
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}
