#pragma once

#include <QDir>

#include <sys/resource.h>

// The descriptors this process holds now.
inline int OpenDescriptors()
{
    // The listing holds one of its own while it reads.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// While it lives, the process may open only `more` descriptors beyond those it holds now.
class OpenFileLimit
{
public:
    explicit OpenFileLimit(int more)
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(OpenDescriptors() + more);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

private:
    rlimit m_old{};
};
