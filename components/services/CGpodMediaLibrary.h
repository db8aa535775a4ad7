#pragma once
// The media-library component (CLSID_MediaLibrary, IMediaLibrary) on libgpod: the library is
// the database of a player in the iPod_Control layout (the classic, nano, mini, shuffle and
// the older touch generations), found on the first removable drive of the drive table that
// carries an iPod_Control folder.
//
// Creating the object always succeeds; the player is looked for, and its database read, by
// GetLibraryPlaylist. AddFile copies the file into the player's music folders in slices of
// 1 MiB, so a stop request is honoured within one slice. UpdateIPod writes the database back;
// until then nothing on the player refers to the copied files.

#include "platform/com/CComObject.h"
#include "platform/graph/MediaLibraryInterfaces.h"

#include <memory>
#include <string>

struct _Itdb_iTunesDB;

namespace vidlume {

class CGpodMediaLibrary final : public CComObject<IMediaLibrary> {
public:
    CGpodMediaLibrary();
    ~CGpodMediaLibrary() override;

    HRESULT GetLibraryPlaylist(ILibraryPlaylist** playlist) override;
    HRESULT UpdateIPod() override;

    // The playlist's AddFile, on the database this object read.
    HRESULT AddTrack(const std::string& path, const std::function<bool(double)>& progress);

    // The mount point of the player the drive table shows now, or empty.
    static std::string FindPlayer();

private:
    struct DatabaseFree {
        void operator()(_Itdb_iTunesDB* db) const;
    };
    std::unique_ptr<_Itdb_iTunesDB, DatabaseFree> m_db;
};

} // namespace vidlume
