#pragma once
// An owned file descriptor of the system, closed when the holder goes.

#include <unistd.h>

#include <utility>

namespace vidlume {

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1) : m_fd(fd) { }
    ~CFileDescriptor() { Reset(); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }
    // Gives the descriptor up to the caller, who closes it from then on.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held and holds fd instead.
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and gives close()'s result: a write the disk could not keep shows here.
    int Close() { return m_fd < 0 ? 0 : ::close(Release()); }

private:
    int m_fd;
};

} // namespace vidlume
