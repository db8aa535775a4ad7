/*
 * Connects libavformat's custom I/O callbacks to either an IFileStream or a CExclusiveFile; the
 * CExclusiveFile is used whenever m_file is set. Each Open call adds a Cursor to m_cursors and
 * hands its address to FFmpeg as the opaque pointer. The static callbacks cast it back and go
 * through ReadAt, WriteAt and Size on the owner. A failure is kept by Remember and reported to
 * FFmpeg as EIO.
 */
#include "CFileStreamAvio.h"

#include <cerrno>
#include <cstdio>
#include <new>

namespace vidlume {

namespace {
    constexpr int kBufferSize = 256 * 1024;
}

CFileStreamAvio::CFileStreamAvio(IFileStream* stream) : m_stream(stream) { }

CFileStreamAvio::CFileStreamAvio(CExclusiveFile* file) : m_file(file) { }

HRESULT CFileStreamAvio::WriteAt(int64_t position, const uint8_t* data, int size)
{
    // The int size is widened to size_t for the file's interface, and the stream takes it as it
    // is.
    return m_file ? m_file->Write(position, data, size_t(size)) : m_stream->Write(position, data, size);
}

HRESULT CFileStreamAvio::ReadAt(int64_t position, uint8_t* buffer, int size, int32_t* read)
{
    if (!m_file)
        return m_stream->Read(position, buffer, size, read);
    // The file reports its byte count as size_t, and it is narrowed to the int32_t FFmpeg's
    // callback works with.
    size_t got = 0;
    const HRESULT hr = m_file->Read(position, buffer, size_t(size), &got);
    *read = int32_t(got);
    return hr;
}

HRESULT CFileStreamAvio::Size(int64_t* size)
{
    return m_file ? m_file->GetSize(size) : m_stream->GetSize(size);
}

AVIOContextPtr CFileStreamAvio::OpenWriter()
{
    return Open(true);
}

AVIOContextPtr CFileStreamAvio::OpenReader()
{
    return Open(false);
}

AVIOContextPtr CFileStreamAvio::Open(bool write)
{
    // Also called from inside libavformat, where no exception may pass.
    Cursor* cursor = nullptr;
    try {
        // A list is used because emplace_back never moves existing elements, so cursors already
        // handed to earlier contexts stay valid. Each new cursor starts at position 0.
        cursor = &m_cursors.emplace_back(Cursor { this, 0 });
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer)
        return nullptr;
    // A reader gets only ReadPacket and a writer only WritePacket, and both get Seek. From here on
    // the context owns the buffer, and AVIOContextDeleter frees it.
    AVIOContextPtr io(avio_alloc_context(buffer, kBufferSize, write ? 1 : 0, cursor, write ? nullptr : &ReadPacket,
        write ? &WritePacket : nullptr, &Seek));
    // No context took the buffer, so it is still ours to free.
    if (!io)
        av_free(buffer);
    return io;
}

void CFileStreamAvio::Remember(HRESULT hr)
{
    // Only the first failure is kept; later ones are dropped, so the caller sees the cause and not
    // its aftermath.
    if (FAILED(m_firstError))
        return;
    m_firstError = hr;
    if (m_file)
        m_firstErrorText = m_file->LastErrorText();
}

int CFileStreamAvio::ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* cursor = static_cast<Cursor*>(opaque);
    int32_t read = 0;
    HRESULT hr = cursor->owner->ReadAt(cursor->position, buffer, size, &read);
    if (FAILED(hr)) {
        cursor->owner->Remember(hr);
        return AVERROR(EIO);
    }
    // A read of zero bytes ends the stream for FFmpeg.
    if (read <= 0)
        return AVERROR_EOF;
    cursor->position += read;
    return read;
}

int CFileStreamAvio::WritePacket(void* opaque, uint8_t* buffer, int size)
{
    auto* cursor = static_cast<Cursor*>(opaque);
    HRESULT hr = cursor->owner->WriteAt(cursor->position, buffer, size);
    if (FAILED(hr)) {
        cursor->owner->Remember(hr);
        return AVERROR(EIO);
    }
    cursor->position += size;
    return size;
}

int64_t CFileStreamAvio::Seek(void* opaque, int64_t offset, int whence)
{
    auto* cursor = static_cast<Cursor*>(opaque);
    // The force flag changes nothing for this I/O, so it is cleared before matching whence.
    whence &= ~AVSEEK_FORCE;
    // For example, SEEK_END with offset -16 on a 1000-byte file moves the cursor to 984.
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        int64_t size = 0;
        HRESULT hr = cursor->owner->Size(&size);
        if (FAILED(hr)) {
            cursor->owner->Remember(hr);
            return AVERROR(EIO);
        }
        if (whence == AVSEEK_SIZE)
            return size;
        offset += size;
    } else if (whence == SEEK_CUR) {
        offset += cursor->position;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    // A position before the start is refused and the cursor stays where it was; a position past
    // the end is allowed.
    if (offset < 0)
        return AVERROR(EINVAL);
    cursor->position = offset;
    return offset;
}

} // namespace vidlume
