#pragma once
// What the user chose for the names of an audio CD, kept in the data folder under the disc's key
// (its music database identifier, or a key made from its table of contents): the release taken
// for it when the database offers several, and the titles the user gave its tracks. A re-read of
// the disc, another page or a new run finds them again.
//
// Reading and writing are safe from any thread: a file is replaced whole (written beside it, then
// renamed over it), so a reader sees the old or the new one, never half of one.

#include <QMap>
#include <QString>

namespace vidlume {

class CDiscNames {
public:
    struct CChoice {
        QString release;           // the database's identifier of the release taken; empty: the first
        QMap<int, QString> titles; // by the track's zero-based position
        bool IsEmpty() const { return release.isEmpty() && titles.isEmpty(); }
        friend bool operator==(const CChoice&, const CChoice&) = default;
    };

    static QString FilePath();
    // What is kept for the disc; nothing for a disc never chosen for, or a file that cannot be read.
    static CChoice Read(const QString& key);
    // Keeps the choice for the disc (an empty one forgets it), leaving the other discs' alone.
    // False, with the reason, when the file cannot be written.
    [[nodiscard]] static bool Write(const QString& key, const CChoice& choice, QString* error);
};

} // namespace vidlume
