// SPDX-License-Identifier: MIT
#ifndef CAPTUREWATCHDOG_H
#define CAPTUREWATCHDOG_H

#include <QtCore/QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <pthread.h>

// Ends the process at the time-out when the GUI thread is held (a script
// that never ends, a document that takes long to parse or lay out), and
// says what held it. Made on the GUI thread; it keeps the run's phase,
// what the run is doing ("loading URL", ...), for the time-out's message.
class CaptureWatchdog
{
public:
    // Runs on the watchdog's thread with the phase and what held the GUI
    // thread, and ends the process; the run cannot settle meanwhile.
    using Expired = std::function<void(const QString &phase, const QString &held)>;

    CaptureWatchdog();
    ~CaptureWatchdog();

    // Watches until settle(), or until `timeout` from `started` has passed
    // and the event loop has had a little longer to end the run itself.
    void start(std::chrono::steady_clock::time_point started, std::chrono::milliseconds timeout, Expired expired);
    // The run has ended: the watchdog goes without a word.
    void settle();
    // Settles and waits for the watchdog's thread to end.
    void stop();

    void setPhase(const QString &phase);
    QString phase() const;

    CaptureWatchdog(const CaptureWatchdog &) = delete;
    CaptureWatchdog &operator=(const CaptureWatchdog &) = delete;

private:
    void watch(std::chrono::steady_clock::time_point until, const Expired &expired);

    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    QString m_phase;
    const pthread_t m_guiThread;
    bool m_settled = false;
};

#endif // CAPTUREWATCHDOG_H
