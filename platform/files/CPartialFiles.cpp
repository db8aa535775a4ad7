/*
 * Registers files and helper folders in two fixed arrays of eight slots, so that a signal handler
 * can read them without locks, and removes them on SIGINT, SIGTERM or SIGHUP or when RemoveAll is
 * called. Each slot's atomic state goes from 0 (free) to 1 (held by one thread) to 2 (readable)
 * and back. Only the thread that wins the compare-exchange from 0 or from 2 touches the slot's
 * path and identity. For a folder, the helper's process group is killed first, then the folder is
 * emptied and removed. A path is removed only while lstat still finds the recorded device and
 * inode there.
 */
#include "CPartialFiles.h"

#include "platform/files/FileNames.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vidlume {

namespace {
    // A path must fit with its ending zero, so at most 4095 bytes; Register and RegisterFolder
    // refuse longer ones.
    constexpr int kSlots = 8;
    constexpr size_t kPathBytes = 4096;

    // A slot is filled while it is 1 (being written), readable at 2.
    struct Slot {
        std::atomic<int> state { 0 };
        char path[kPathBytes];
        dev_t device = 0;
        ino_t inode = 0;
        // Set for a placeholder, which is then removed only while its size is still 0.
        bool onlyWhileEmpty = false;
    };
    Slot g_slots[kSlots];

    struct FolderSlot {
        std::atomic<int> state { 0 };
        char path[kPathBytes];
        dev_t device = 0;
        ino_t inode = 0;
        // The helper's process group; at 0 or below, no group is killed.
        pid_t group = 0;
    };
    FolderSlot g_folders[kSlots];

    // Async-signal-safe: system calls only (getdents64 rather than readdir, which allocates).
    void EmptyFolder(int folder)
    {
        // Aligned to 8 so that each record's 64-bit inode and offset can be read in place.
        alignas(8) char buffer[4096];
        // Removing entries while reading may skip some: read again until nothing is left.
        for (int pass = 0; pass < 8; ++pass) {
            ::lseek(folder, 0, SEEK_SET);
            bool removed = false;
            for (long got; (got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0;) {
                for (long at = 0; at < got;) {
                    // Matches the kernel's 64-bit directory record. Each record's length gives the
                    // offset of the next one, and name ends with a zero.
                    struct Entry {
                        ino64_t inode;
                        off64_t next;
                        unsigned short length;
                        unsigned char type;
                        char name[1];
                    };
                    const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
                    at += entry->length;
                    if (!std::strcmp(entry->name, ".") || !std::strcmp(entry->name, ".."))
                        continue;
                    // A file or link goes with the first unlinkat, an empty subfolder only with
                    // AT_REMOVEDIR. Either one marks the pass as having removed something.
                    if (::unlinkat(folder, entry->name, 0) == 0 || ::unlinkat(folder, entry->name, AT_REMOVEDIR) == 0)
                        removed = true;
                }
            }
            // A pass that removed nothing ends the work; at most eight passes are made.
            if (!removed)
                return;
        }
    }

    void RemoveFolders()
    {
        for (FolderSlot& slot : g_folders) {
            int expected = 2;
            // Moving the slot from 2 to 1 keeps Register and Unregister off it while it is
            // handled. Free slots, and slots another thread holds at 1, are skipped.
            if (!slot.state.compare_exchange_strong(expected, 1))
                continue;
            if (slot.group > 0) {
                ::kill(-slot.group, SIGKILL);
                // Gone in a moment once killed; a bounded wait, so that it writes nothing after the
                // folder is emptied.
                // It is left to its parent to collect (WNOWAIT).
                for (int i = 0; i < 100; ++i) {
                    siginfo_t info {};
                    // The wait stops when waitid fails or reports that the leader exited.
                    // Otherwise it sleeps 10 ms and tries again, up to 100 times, about one second
                    // in all.
                    if (::waitid(P_PID, id_t(slot.group), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
                        break;
                    const struct timespec pause { 0, 10'000'000 };
                    ::nanosleep(&pause, nullptr);
                }
            }
            struct stat info;
            // lstat does not follow links, so only a real folder with the recorded device and
            // inode is emptied. O_NOFOLLOW also keeps the open from going through a link.
            if (::lstat(slot.path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == slot.device && info.st_ino == slot.inode) {
                const int folder = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (folder >= 0) {
                    EmptyFolder(folder);
                    ::close(folder);
                }
                ::rmdir(slot.path);
            }
            // The slot is freed whether or not the folder was found, so a second call finds
            // nothing to do there.
            slot.state.store(0);
        }
    }

    // Async-signal-safe: lstat and unlink only.
    void RemoveRegistered()
    {
        for (Slot& slot : g_slots) {
            int expected = 2;
            if (!slot.state.compare_exchange_strong(expected, 1))
                continue;
            struct stat info;
            // With onlyWhileEmpty set, a file of size 0 is removed but one grown to 10 bytes is
            // kept. Without it, the size is not checked.
            if (::lstat(slot.path, &info) == 0 && info.st_dev == slot.device && info.st_ino == slot.inode
                && (!slot.onlyWhileEmpty || info.st_size == 0))
                ::unlink(slot.path);
            slot.state.store(0);
        }
    }

    void OnTerminatingSignal(int signal)
    {
        RemoveFolders();
        RemoveRegistered();
        // Ended as the signal ends a process, so the caller sees why.
        std::signal(signal, SIG_DFL);
        ::raise(signal);
    }
} // namespace

void CPartialFiles::InstallSignalCleanup()
{
    static std::atomic<bool> installed { false };
    // exchange returns the old value, so only the first caller gets past this point.
    if (installed.exchange(true))
        return;
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    // sa_flags stay 0, so the signal being handled is held off while the handler runs, and system
    // calls it interrupts are not restarted.
    sigemptyset(&action.sa_mask);
    for (int signal : { SIGINT, SIGTERM, SIGHUP }) {
        // A signal already ignored (nohup) stays ignored.
        struct sigaction old {};
        // A signal whose disposition cannot be read is still given the handler.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

int CPartialFiles::Register(const QString& path, dev_t device, ino_t inode, bool onlyWhileEmpty)
{
    const QByteArray bytes = EncodeFileName(path);
    // An empty path gets -1, and so does one whose bytes and ending zero do not fit in kPathBytes.
    if (bytes.isEmpty() || size_t(bytes.size()) >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        // Claiming 0 to 1 gives this thread the slot alone. The store of 2 below makes the path
        // and identity visible to the handler.
        if (!g_slots[i].state.compare_exchange_strong(expected, 1))
            continue;
        std::memcpy(g_slots[i].path, bytes.constData(), size_t(bytes.size()) + 1);
        g_slots[i].device = device;
        g_slots[i].inode = inode;
        g_slots[i].onlyWhileEmpty = onlyWhileEmpty;
        g_slots[i].state.store(2);
        return i;
    }
    return -1;
}

void CPartialFiles::Unregister(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    int expected = 2;
    // Only a readable slot is freed. A slot the handler holds at 1 is left to it, and an
    // out-of-range or free slot is ignored.
    g_slots[slot].state.compare_exchange_strong(expected, 0);
}

int CPartialFiles::RegisterFolder(const QString& path, dev_t device, ino_t inode, pid_t processGroup)
{
    const QByteArray bytes = EncodeFileName(path);
    if (bytes.isEmpty() || size_t(bytes.size()) >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!g_folders[i].state.compare_exchange_strong(expected, 1))
            continue;
        std::memcpy(g_folders[i].path, bytes.constData(), size_t(bytes.size()) + 1);
        g_folders[i].device = device;
        g_folders[i].inode = inode;
        g_folders[i].group = processGroup;
        g_folders[i].state.store(2);
        return i;
    }
    return -1;
}

void CPartialFiles::UnregisterFolder(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    int expected = 2;
    g_folders[slot].state.compare_exchange_strong(expected, 0);
}

// Runs the same two steps as the signal handler, without ending the process.
void CPartialFiles::RemoveAll()
{
    RemoveFolders();
    RemoveRegistered();
}

} // namespace vidlume
