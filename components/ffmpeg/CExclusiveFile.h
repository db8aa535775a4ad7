#pragma once
// An output file the program creates and owns while a graph runs. It is only ever created new:
// a file that already exists is never opened, let alone overwritten. Once created it is written
// and read at any position.
//
// Thread-safe. Close waits for a read or write in flight, and every call after Close fails with
// VFW_E_WRONG_STATE without touching a descriptor, so a writer can be stopped while a
// multiplexer's streaming thread is still on its way to write.

#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace vidlume {

class CExclusiveFile {
public:
    CExclusiveFile() = default;
    ~CExclusiveFile();
    CExclusiveFile(const CExclusiveFile&) = delete;
    CExclusiveFile& operator=(const CExclusiveFile&) = delete;

    // Creates the file for reading and writing. kErrorFileExists when a file of that name exists
    // (it is left untouched), E_ACCESSDENIED for a folder the program may not write to,
    // HResultFromWin32(ERROR_PATH_NOT_FOUND) when the folder does not exist, VFW_E_WRONG_STATE
    // when this object already has a file open.
    HRESULT Create(const std::string& path);

    // Writes every byte at the position; the file grows as needed. kErrorDiskFull when the disk
    // is full, kErrorFileTooLarge past the file system's limit.
    HRESULT Write(int64_t position, const void* data, size_t length);
    // Reads up to length bytes at the position; *read gets the count. S_FALSE when the file ends
    // before length bytes.
    HRESULT Read(int64_t position, void* buffer, size_t length, size_t* read);
    HRESULT GetSize(int64_t* size);

    bool IsOpen();
    // The system's words for the last failure of a call above ("No space left on device"), or
    // empty; for the report of the error.
    std::string LastErrorText();
    // Closes the file. A file that never had a byte written is removed as well: when another
    // filter fails to start after this one created its file, no empty file is left behind.
    // S_OK when no file is open; the system's failure to close (the last data not stored).
    HRESULT Close();
    // Closes and removes the file, whatever was written: a start that failed half-way.
    void Discard();

private:
    // Under m_lock: the result code for errno, its words kept.
    HRESULT Failure(int error);
    HRESULT CloseLocked(bool remove);

    std::mutex m_lock;
    int m_fd = -1;
    std::string m_path;
    bool m_written = false;
    std::string m_errorText;
};

} // namespace vidlume
