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

    // Copies the local file (UTF-8 path) onto the player and adds a track for it to the library
    // and its master playlist: title, duration, size, file type and whether it is a movie or
    // music. While another program (or library object) is writing the same player's database,
    // it first waits for it to finish, asking progress with 0 between tries, for at most
    // kPlayerLockWaitSeconds (then kErrorBusy). The copy reports its fraction done through
    // progress when given; progress returning false stops the wait or the copy, removes what
    // was copied and answers E_ABORT. Nothing is added on failure. The player's own database
    // holds the track only after UpdateIPod succeeded; until then this library keeps the player
    // to itself.
    virtual HRESULT AddFile(const std::string& path, const std::function<bool(double)>& progress) = 0;
};

// How long AddFile waits for another writer of the same player.
constexpr int kPlayerLockWaitSeconds = 600;
// The player is being written by someone else for longer than that.
constexpr HRESULT kErrorBusy = HResultFromWin32(170); // ERROR_BUSY

struct IMediaLibrary : IUnknown {
    static constexpr IID kIid = MakeGuid("E61A0C94-5D3B-4B27-9F8E-3C4A2B1D7F06");

    // The playlist that holds every track of the connected player. Fails (VFW_E_NOT_FOUND)
    // when no player is connected, or (VFW_E_INVALID_FILE_FORMAT) when its database cannot be
    // read.
    virtual HRESULT GetLibraryPlaylist(ILibraryPlaylist** playlist) = 0;
    // The player that GetLibraryPlaylist would open, without reading its database: its folder
    // (mount point) and a name to show for it (its volume label, else its folder's name).
    // VFW_E_NOT_FOUND when none is connected. Cheap enough for the window's thread.
    virtual HRESULT GetPlayer(std::string* folder, std::string* name) = 0;
    // Writes what was added into the player's database and puts the database and the copied
    // files onto the medium before it answers. S_OK only then; on failure (E_FAIL, or the
    // system's reason) the files copied since the last write are removed from the player again,
    // so nothing lies there without an entry. Either way the player is free for others again.
    virtual HRESULT UpdateIPod() = 0;
    // The library's or the system's words about the last failure ("No such file or
    // directory"), or empty.
    virtual std::string GetErrorText() = 0;
};

} // namespace vidlume
