#include "CPartialFiles.h"

#include "platform/files/FileNames.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace vidlume {

namespace {
    constexpr int kSlots = 8;
    constexpr size_t kPathBytes = 4096;

    // A slot is filled while it is 1 (being written), readable at 2.
    struct Slot {
        std::atomic<int> state { 0 };
        char path[kPathBytes];
        dev_t device = 0;
        ino_t inode = 0;
        bool onlyWhileEmpty = false;
    };
    Slot g_slots[kSlots];

    // Async-signal-safe: lstat and unlink only.
    void RemoveRegistered()
    {
        for (Slot& slot : g_slots) {
            int expected = 2;
            if (!slot.state.compare_exchange_strong(expected, 1))
                continue;
            struct stat info;
            if (::lstat(slot.path, &info) == 0 && info.st_dev == slot.device && info.st_ino == slot.inode
                && (!slot.onlyWhileEmpty || info.st_size == 0))
                ::unlink(slot.path);
            slot.state.store(0);
        }
    }

    void OnTerminatingSignal(int signal)
    {
        RemoveRegistered();
        // Ended as the signal ends a process, so the caller sees why.
        std::signal(signal, SIG_DFL);
        ::raise(signal);
    }
} // namespace

void CPartialFiles::InstallSignalCleanup()
{
    static std::atomic<bool> installed { false };
    if (installed.exchange(true))
        return;
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : { SIGINT, SIGTERM, SIGHUP }) {
        // A signal already ignored (nohup) stays ignored.
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

int CPartialFiles::Register(const QString& path, dev_t device, ino_t inode, bool onlyWhileEmpty)
{
    const QByteArray bytes = EncodeFileName(path);
    if (bytes.isEmpty() || size_t(bytes.size()) >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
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
    g_slots[slot].state.compare_exchange_strong(expected, 0);
}

void CPartialFiles::RemoveAll()
{
    RemoveRegistered();
}

} // namespace vidlume
