#pragma once
// Files being written that must not outlive the process when it is killed by a terminal or a
// service manager: SIGINT, SIGTERM and SIGHUP remove every registered file that is still the one
// registered (same device and inode), then end the process as the signal would have.
//
// The registry is fixed in size and lock-free, so the signal handler reads it safely; Register and
// Unregister may be called from any thread.

#include <QString>

#include <sys/types.h>

namespace vidlume {

class CPartialFiles {
public:
    // Installs the handlers (once; later calls do nothing) and ignores SIGPIPE, so that a reader
    // closing our standard error early makes writes fail instead of killing the process.
    static void InstallSignalCleanup();

    // A slot number, or -1 when every slot is taken (the file is then not cleaned up on a signal).
    // onlyWhileEmpty: a placeholder that is never written to; a file of the same inode number
    // with content is someone else's (file systems hand a freed inode number out again at once).
    static int Register(const QString& path, dev_t device, ino_t inode, bool onlyWhileEmpty);
    static void Unregister(int slot);

    // A private folder a helper program fills (a download): on a signal, the program's process
    // group is killed, then every entry of the folder and the folder itself are removed - while
    // the folder is still the one registered. A slot number, or -1 when every slot is taken.
    static int RegisterFolder(const QString& path, dev_t device, ino_t inode, pid_t processGroup);
    static void UnregisterFolder(int slot);

    // What the signal handler does, for the tests: removes the registered files and folders that
    // are still theirs and empties the registry.
    static void RemoveAll();
};

} // namespace vidlume
