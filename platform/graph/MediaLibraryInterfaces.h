#pragma once
// The media-library component (CLSID_MediaLibrary): the library of a portable player that
// converted files are handed to. Three calls do the whole exchange - the library's playlist,
// adding a file to it, and bringing the player up to date - and a caller makes a new library
// object for each file it hands over.
//
// Every call may take as long as copying a file onto the player: callers keep them off the
// window's thread. One object is used by one thread at a time.

#include "platform/com/IUnknown.h"
#include "platform/graph/GraphInterfaces.h"

#include <functional>
#include <string>

namespace vidlume {

constexpr CLSID CLSID_MediaLibrary = MakeGuid("4F2C7A3E-9B1D-4E6A-8C53-2D7E0B9A61F4");

struct ILibraryPlaylist : IUnknown {
    static constexpr IID kIid = MakeGuid("8B3E51D7-2A4C-4F90-B6E8-71C9D04A3E25");

    // Copies the local file (UTF-8 path) onto the player and adds a track for it: title,
    // duration, size, file type and whether it is a movie or music. The copy reports its
    // fraction done through progress when given; progress returning false stops it, removes
    // what was copied and answers E_ABORT. Nothing is added on failure. The library keeps the
    // track, but the player's own database holds it only after UpdateIPod succeeded.
    virtual HRESULT AddFile(const std::string& path, const std::function<bool(double)>& progress) = 0;
};

struct IMediaLibrary : IUnknown {
    static constexpr IID kIid = MakeGuid("E61A0C94-5D3B-4B27-9F8E-3C4A2B1D7F06");

    // The playlist that holds every track of the connected player. Fails (VFW_E_NOT_FOUND)
    // when no player is connected, or with the reason its database cannot be read.
    virtual HRESULT GetLibraryPlaylist(ILibraryPlaylist** playlist) = 0;
    // Writes what was added into the player's database. S_OK only when the database was
    // written; E_FAIL (or the system's reason) otherwise, also when nothing was read.
    virtual HRESULT UpdateIPod() = 0;
};

} // namespace vidlume
