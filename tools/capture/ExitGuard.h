// SPDX-License-Identifier: MIT
#ifndef EXITGUARD_H
#define EXITGUARD_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the process with `code` unless destroyed within `limit`: tearing a
// page down waits for QtNetwork's thread, which may be inflating a huge
// reply for seconds after the capture has given up on it, growing all the
// while. What the capture had to say is said by then.
class ExitGuard
{
public:
    ExitGuard(std::chrono::milliseconds limit, int code);
    ~ExitGuard();

    ExitGuard(const ExitGuard &) = delete;
    ExitGuard &operator=(const ExitGuard &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_done = false;
    std::thread m_thread;
};

#endif // EXITGUARD_H
