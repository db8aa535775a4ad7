#pragma once
// A player for the tests: a folder laid out as the media library finds a player (iPod_Control
// with an empty database), and its tracks read back as the player would read them.

#include <QFileInfo>
#include <QString>

#include <gpod/itdb.h>

#include <string>
#include <vector>

namespace vidlume::test {

struct PlayerTrack {
    std::string title;
    std::string fileType;
    unsigned mediaType = 0;
    int milliseconds = 0;
    qint64 size = 0;
    QString file; // where the copy lies on the player; empty when it has none
    bool inMaster = false; // listed in the player's master playlist, where the player looks
};

inline bool MakePlayer(const QString& folder)
{
    GError* error = nullptr;
    const bool made = itdb_init_ipod(folder.toUtf8().constData(), nullptr, "Vidlume Test", &error);
    if (error)
        g_error_free(error);
    return made;
}

// Empty when the database cannot be read.
inline std::vector<PlayerTrack> ReadPlayer(const QString& folder)
{
    std::vector<PlayerTrack> tracks;
    GError* error = nullptr;
    Itdb_iTunesDB* db = itdb_parse(folder.toUtf8().constData(), &error);
    if (error)
        g_error_free(error);
    if (!db)
        return tracks;
    for (GList* it = db->tracks; it; it = it->next) {
        auto* track = static_cast<Itdb_Track*>(it->data);
        PlayerTrack read { track->title ? track->title : "", track->filetype ? track->filetype : "", track->mediatype, track->tracklen, track->size, {}, false };
        if (Itdb_Playlist* master = itdb_playlist_mpl(db))
            read.inMaster = itdb_playlist_contains_track(master, track);
        if (gchar* file = itdb_filename_on_ipod(track)) {
            read.file = QString::fromUtf8(file);
            g_free(file);
        }
        tracks.push_back(read);
    }
    itdb_free(db);
    return tracks;
}

} // namespace vidlume::test
