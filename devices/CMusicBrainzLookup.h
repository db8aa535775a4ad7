#pragma once
// The names of an audio CD from the MusicBrainz web service: the disc identifier from the table
// of contents (libdiscid), the service's XML answer for it (ws/2/discid/ID?inc=artists+recordings)
// read into releases, and the lookup itself through the shared fetcher.
//
// A lookup never waits: it answers through its callback, later, on the thread that owns the
// object (the window's). Answers are kept in a cache file in the data folder, so a disc is asked
// once; that the service knows no such disc is kept for a week (it may be entered meanwhile); a
// malformed answer or a failed request is not kept. Requests of the whole program go at
// most one a second (the service's rule), the later ones waiting their turn. Settings of the
// "General" group: MusicBrainzHost (a host name or an address with scheme and port; default
// https://musicbrainz.org) and MusicBrainzLookup (0: no lookups).

#include "platform/net/CHttpFetcher.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace vidlume {

class CMusicBrainzLookup {
public:
    // One release the disc belongs to, with the names of the disc's tracks in disc order (the
    // medium that holds the disc; its track's own artist, else the release's).
    struct CRelease {
        QString id, title, artist, date;
        QStringList titles, artists;
        friend bool operator==(const CRelease&, const CRelease&) = default;
    };
    // releases empty and error empty: the service knows no such disc.
    using Done = std::function<void(const QList<CRelease>& releases, const QString& error)>;

    // Spaces the requests of the program: Reserve answers how long a request that wants to go
    // at `now` must wait, and takes that turn.
    class CPacer {
    public:
        using Clock = std::chrono::steady_clock;
        explicit CPacer(std::chrono::milliseconds gap) : m_gap(gap) { }
        std::chrono::milliseconds Reserve(Clock::time_point now);

    private:
        std::chrono::milliseconds m_gap;
        Clock::time_point m_next {};
        bool m_any = false;
    };

    CMusicBrainzLookup();
    // Ends the requests under way; no callback runs after this.
    ~CMusicBrainzLookup();

    // The identifier of a disc whose audio tracks first..last start at the sectors (the first
    // track's two-second offset included, so the first is usually 150) and whose audio session
    // ends at leadOut; empty when libdiscid refuses the table.
    static QString DiscIdFromToc(int first, int last, const QList<int>& starts, int leadOut);
    // The releases in the service's XML answer for the disc; false, with the reason, when the
    // answer is no such document.
    [[nodiscard]] static bool ReadAnswer(const QByteArray& xml, const QString& discId, QList<CRelease>* releases, QString* error);

    // MusicBrainzLookup, unless this run was told to leave the network alone (-nolookup).
    static bool IsEnabled();
    static void DisableForThisRun();
    static QString GetHost();
    static QUrl GetAddress(const QString& discId);
    static QString CachePath();
    static QByteArray UserAgent();

    // From the cache when it has the disc, else from the service; done runs exactly once, later,
    // on this thread (unless the object goes first).
    void Lookup(const QString& discId, Done done);
    // Blocks (running the event loop) until the lookup ended; for the command line.
    void LookupAndWait(const QString& discId, QList<CRelease>* releases, QString* error);

private:
    struct CState;
    std::shared_ptr<CState> m_state;
};

} // namespace vidlume
