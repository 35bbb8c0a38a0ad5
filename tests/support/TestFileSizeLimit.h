#pragma once

#include <csignal>
#include <sys/resource.h>

// Lets this process write files only up to a size, as a full disk would: a write across the
// limit is cut short and the next one fails. The old limit comes back when the room is made.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // report EFBIG instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit() { MakeRoom(); }
    void MakeRoom()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        m_set = false;
    }
    bool Set() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};
