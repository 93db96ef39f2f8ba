// SPDX-License-Identifier: MIT
#include "CaptureWatchdog.h"

#include "GuiThreadSampler.h"

CaptureWatchdog::CaptureWatchdog()
    : m_guiThread(pthread_self())
{
}

CaptureWatchdog::~CaptureWatchdog()
{
    stop();
}

void CaptureWatchdog::stop()
{
    if (m_thread.joinable()) {
        settle();
        m_thread.join();
    }
}

void CaptureWatchdog::start(std::chrono::steady_clock::time_point started, std::chrono::milliseconds timeout,
                            Expired expired)
{
    // Past the time-out the event loop has this long to end the run itself.
    const auto graceTime = std::chrono::milliseconds(500);
    GuiThreadSampler::prepare();
    m_thread = std::thread(&CaptureWatchdog::watch, this, started + timeout + graceTime, std::move(expired));
}

void CaptureWatchdog::settle()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settled = true;
    }
    m_condition.notify_one();
}

void CaptureWatchdog::setPhase(const QString &phase)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_phase = phase;
}

QString CaptureWatchdog::phase() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_phase;
}

void CaptureWatchdog::watch(std::chrono::steady_clock::time_point until, const Expired &expired)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_condition.wait_until(lock, until, [this] { return m_settled; }))
        return;
    // Holding the lock keeps the run from settling, and reporting, as well.
    expired(m_phase, GuiThreadSampler::whatHolds(m_guiThread, m_phase.startsWith(QLatin1String("writing "))));
}
