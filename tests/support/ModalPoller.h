// SPDX-License-Identifier: MIT
#ifndef MODALPOLLER_H
#define MODALPOLLER_H

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

class QWidget;

// Watches the application's modal widget while a test opens one (a dialog
// that runs its own event loop): every 20 ms `handle` sees it and returns
// true to close it. Whatever modal widget is still open after giveUpMs is
// closed, so that a test never hangs on a dialog.
class ModalPoller : public QObject
{
public:
    using Handler = std::function<bool(QWidget *modal)>;

    explicit ModalPoller(Handler handle, int giveUpMs = 20000);

    bool sawModal() const { return m_sawModal; }

private:
    void poll();

    Handler m_handle;
    int m_giveUpMs;
    bool m_sawModal = false;
    QElapsedTimer m_waited;
    QTimer m_timer;
};

#endif // MODALPOLLER_H
