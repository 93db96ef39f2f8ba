// SPDX-License-Identifier: MIT
#include "ExitGuard.h"

#include <cstdio>
#include <cstdlib>

ExitGuard::ExitGuard(std::chrono::milliseconds limit, int code)
    : m_thread([this, limit, code] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_condition.wait_for(lock, limit, [this] { return m_done; }))
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    })
{
}

ExitGuard::~ExitGuard()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_condition.notify_one();
    m_thread.join();
}
