#pragma once
// The file a task writes, from the moment its name is chosen to the end of the task.
//
// Reserve picks the name - "folder/title.ext", then "folder/title (2).ext", (3) ... - and claims it
// at once by creating it empty and exclusively, so a second program converting the same file into
// the same folder moves on to the next number. Every directory entry counts as taken: a file, a
// folder, a link (dangling or looping too). The writers fill a hidden temporary beside it
// (GetWritePath); Commit renames the complete temporary over the reservation, so the final name
// only ever holds the empty reservation or the complete file. Discard (also the destructor's,
// unless committed) removes only what this object created and what is still what it created:
// the temporary and the reservation, each compared by device and inode with what was made - and
// the reservation only while it is empty, since a file saved in its place may get the freed
// inode number.
//
// While reserved, both files are registered with CPartialFiles, so a terminal's or a service
// manager's signal removes them too.

#include "platform/com/HResult.h"

#include <QString>

#include <sys/types.h>

namespace vidlume {

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // A title whose name does not fit the file system is shortened before the extension. Fails
    // with the reason when the folder cannot take a new file.
    HRESULT Reserve(const QString& folder, const QString& title, const QString& extension);
    bool IsReserved() const { return !m_path.isEmpty(); }

    const QString& GetPath() const { return m_path; }
    const QString& GetWritePath() const { return m_writePath; }

    // Once the writers have created the temporary (the graph runs): remembers which file it is,
    // so that only that file is ever removed.
    void NoteWriteFileCreated();
    // Puts the complete temporary onto its medium and moves it to the final name, which is then
    // synced too (a failed sync fails the commit). Should the reservation have been replaced
    // meanwhile (a file the user saved there), the output takes the next free name instead and
    // GetPath tells which. Fails when there is no temporary.
    HRESULT Commit();
    void Discard();

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool known = false;
    };
    static bool SameFile(const QString& path, const Identity& identity);
    // The reservation, still empty and ours.
    bool IsOurReservation() const;
    HRESULT CreateExclusive(const QString& path, Identity* identity);
    void Forget();

    QString m_folder, m_title, m_extension;
    QString m_path;
    QString m_writePath;
    Identity m_reservation;
    Identity m_written;
    int m_reservationSlot = -1;
    int m_writtenSlot = -1;
    bool m_committed = false;
};

} // namespace vidlume
