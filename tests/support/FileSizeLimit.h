// SPDX-License-Identifier: MIT
#ifndef FILESIZELIMIT_H
#define FILESIZELIMIT_H

#include <sys/resource.h>

// While it lives, no file of the process may grow beyond `bytes`: a write
// past it fails part way, like a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isActive() const { return m_active; }

private:
    rlimit m_previous;
    void (*m_previousHandler)(int);
    bool m_active = false;
};

#endif // FILESIZELIMIT_H
