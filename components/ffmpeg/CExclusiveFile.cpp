/*
 * Keeps one descriptor, guarded by a mutex, for a file this object creates itself. Create opens
 * with O_EXCL, and Write and Read loop over pwrite and pread at explicit positions. Close and
 * Discard release the descriptor, removing the file when nothing was written or when asked to.
 * Failure keeps the system's error text for LastErrorText.
 */
#include "CExclusiveFile.h"

#include "platform/graph/GraphInterfaces.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidlume {

CExclusiveFile::~CExclusiveFile()
{
    Close();
}

HRESULT CExclusiveFile::Create(const std::string& path)
{
    if (path.empty())
        return E_INVALIDARG;
    std::lock_guard lock(m_lock);
    // One file per object; this check and the assignment below happen under the same lock.
    if (m_fd >= 0)
        return VFW_E_WRONG_STATE;
    // O_EXCL makes the open fail rather than reuse an existing name; an open interrupted by a
    // signal is retried.
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Creating, a name that is not there is a folder that is not there.
        const int error = errno;
        const HRESULT hr = Failure(error);
        return error == ENOENT ? HResultFromWin32(ERROR_PATH_NOT_FOUND) : hr;
    }
    m_fd = fd;
    m_path = path;
    // A new file starts unwritten, so closing it before any Write removes it.
    m_written = false;
    m_errorText.clear();
    return S_OK;
}

HRESULT CExclusiveFile::Write(int64_t position, const void* data, size_t length)
{
    if (position < 0 || (!data && length))
        return E_INVALIDARG;
    std::lock_guard lock(m_lock);
    if (m_fd < 0)
        return VFW_E_WRONG_STATE;
    auto bytes = static_cast<const uint8_t*>(data);
    // pwrite may write fewer bytes than asked; the loop advances pointer, count and position by
    // what was written.
    while (length > 0) {
        ssize_t n = ::pwrite(m_fd, bytes, length, off_t(position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure(errno);
        }
        // A zero-byte write would loop forever, so it ends as a write fault.
        if (n == 0)
            return HResultFromWin32(ERROR_WRITE_FAULT);
        m_written = true;
        bytes += n;
        length -= size_t(n);
        position += n;
    }
    return S_OK;
}

HRESULT CExclusiveFile::Read(int64_t position, void* buffer, size_t length, size_t* read)
{
    if (!read || (!buffer && length))
        return E_POINTER;
    *read = 0;
    if (position < 0)
        return E_INVALIDARG;
    std::lock_guard lock(m_lock);
    if (m_fd < 0)
        return VFW_E_WRONG_STATE;
    auto bytes = static_cast<uint8_t*>(buffer);
    // Short reads continue; a zero return means end of file and gives S_FALSE with the bytes read
    // so far.
    while (*read < length) {
        ssize_t n = ::pread(m_fd, bytes + *read, length - *read, off_t(position + int64_t(*read)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure(errno);
        }
        if (n == 0)
            break;
        *read += size_t(n);
    }
    return *read == length ? S_OK : S_FALSE;
}

HRESULT CExclusiveFile::GetSize(int64_t* size)
{
    if (!size)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    if (m_fd < 0)
        return VFW_E_WRONG_STATE;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return Failure(errno);
    *size = int64_t(st.st_size);
    return S_OK;
}

HRESULT CExclusiveFile::Failure(int error)
{
    m_errorText = ErrnoText(error);
    return HResultFromErrno(error);
}

std::string CExclusiveFile::LastErrorText()
{
    std::lock_guard lock(m_lock);
    return m_errorText;
}

bool CExclusiveFile::IsOpen()
{
    std::lock_guard lock(m_lock);
    return m_fd >= 0;
}

HRESULT CExclusiveFile::Close()
{
    std::lock_guard lock(m_lock);
    return CloseLocked(!m_written);
}

void CExclusiveFile::Discard()
{
    std::lock_guard lock(m_lock);
    CloseLocked(true);
}

HRESULT CExclusiveFile::CloseLocked(bool remove)
{
    if (m_fd < 0)
        return S_OK;
    // The descriptor is forgotten even when close fails, so a later Close returns S_OK.
    const HRESULT hr = ::close(m_fd) == 0 ? S_OK : Failure(errno);
    m_fd = -1;
    // We created the file, so it is ours to take away again.
    if (remove)
        ::unlink(m_path.c_str());
    m_path.clear();
    return hr;
}

} // namespace vidlume
