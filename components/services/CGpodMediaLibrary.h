#pragma once
// The media-library component (CLSID_MediaLibrary, IMediaLibrary) on libgpod: the library is
// the database of a player in the iPod_Control layout (the classic, nano, mini, shuffle and
// the older touch generations), found on the first removable drive of the drive table that
// carries an iPod_Control folder.
//
// Creating the object always succeeds; the player is looked for, and its database read, by
// GetLibraryPlaylist. The first AddFile takes the player for this object - an exclusive lock on
// a lock file in the player's iTunes folder, which every writer of the player through this
// component takes - and reads the database again under it, so two programs adding files at once
// write one after the other and neither loses the other's tracks. AddFile copies the file into
// the player's music folders in slices of 1 MiB, so a stop request is honoured within one slice.
// UpdateIPod writes the database back, syncs it and the copies, and gives the player free; until
// then nothing on the player refers to the copied files, and a failed write (or an object
// released without one) removes them.

#include "platform/com/CComObject.h"
#include "platform/files/CFileDescriptor.h"
#include "platform/graph/MediaLibraryInterfaces.h"

#include <memory>
#include <string>
#include <vector>

struct _Itdb_iTunesDB;

namespace vidlume {

class CGpodMediaLibrary final : public CComObject<IMediaLibrary> {
public:
    CGpodMediaLibrary();
    ~CGpodMediaLibrary() override;

    HRESULT GetLibraryPlaylist(ILibraryPlaylist** playlist) override;
    HRESULT GetPlayer(std::string* folder, std::string* name) override;
    HRESULT UpdateIPod() override;
    std::string GetErrorText() override { return m_errorText; }

    // The playlist's AddFile, on the database this object read.
    HRESULT AddTrack(const std::string& path, const std::function<bool(double)>& progress);

    // The mount point of the player the drive table shows now (and its name), or empty.
    static std::string FindPlayer(std::string* name = nullptr);

private:
    struct DatabaseFree {
        void operator()(_Itdb_iTunesDB* db) const;
    };
    HRESULT ReadDatabase();
    // Takes the player's lock, waiting for its holder at most kPlayerLockWaitSeconds.
    HRESULT LockPlayer(const std::function<bool(double)>& progress);
    void RemoveCopies();
    HRESULT Fail(HRESULT hr, std::string text);

    std::string m_root;
    std::unique_ptr<_Itdb_iTunesDB, DatabaseFree> m_db;
    CFileDescriptor m_lock; // held from the first AddFile to UpdateIPod
    std::vector<std::string> m_copies; // on the player, not yet in its database
    std::string m_errorText;
};

} // namespace vidlume
