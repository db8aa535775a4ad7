/*
 * Finds the releases for a disc identifier through the music database's web service, with a JSON
 * cache file. The cache maps each identifier to either the raw XML answer or an object holding
 * "unknownSince" in seconds. Lookup answers from the cache on the next event-loop turn when the
 * entry holds XML or a marker younger than a week; otherwise it reserves a slot from a
 * program-wide pacer, waits, fetches, caches the answer and calls done. The timers reach the
 * shared CState through a weak_ptr, and the destructor clears alive and cancels the fetches.
 */
#include "CMusicBrainzLookup.h"

#include "platform/settings/CSettingsStore.h"
#include "platform/shell/CShell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <discid/discid.h>
#include <tinyxml2.h>

namespace vidlume {

namespace {
    // Bounds on what an answer may make us keep.
    constexpr int kMaxReleases = 50, kMaxTracks = 99;
    // A disc the service did not know may be entered by someone since: it is asked again after this.
    constexpr qint64 kKeepUnknownSeconds = 7 * 24 * 3600;

    QString Text(const tinyxml2::XMLElement* parent, const char* name)
    {
        // Any missing level gives an empty string, and simplified collapses the whitespace.
        const tinyxml2::XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr;
        const char* text = child ? child->GetText() : nullptr;
        return text ? QString::fromUtf8(text).simplified() : QString();
    }

    // "A feat. B": each credited name (as credited, else the artist's) and its join phrase.
    QString Credit(const tinyxml2::XMLElement* parent)
    {
        // At most 20 name-credits are read. For example, "A" with the join phrase " feat. "
        // followed by "B" gives "A feat. B".
        const tinyxml2::XMLElement* credit = parent ? parent->FirstChildElement("artist-credit") : nullptr;
        QString names;
        int count = 0;
        for (const tinyxml2::XMLElement* name = credit ? credit->FirstChildElement("name-credit") : nullptr; name && count < 20;
             name = name->NextSiblingElement("name-credit"), ++count) {
            QString text = Text(name, "name");
            if (text.isEmpty())
                text = Text(name->FirstChildElement("artist"), "name");
            names += text;
            if (const char* join = name->Attribute("joinphrase"))
                names += QString::fromUtf8(join);
        }
        return names.simplified();
    }

    // The medium that holds the disc, else the first.
    const tinyxml2::XMLElement* MediumOf(const tinyxml2::XMLElement* release, const QString& discId)
    {
        const tinyxml2::XMLElement* list = release->FirstChildElement("medium-list");
        const tinyxml2::XMLElement* first = list ? list->FirstChildElement("medium") : nullptr;
        // For a release on several discs, this picks the medium whose disc-list holds this
        // identifier; with no match it returns the first medium, or null when there is none.
        for (const tinyxml2::XMLElement* medium = first; medium; medium = medium->NextSiblingElement("medium")) {
            const tinyxml2::XMLElement* discs = medium->FirstChildElement("disc-list");
            for (const tinyxml2::XMLElement* disc = discs ? discs->FirstChildElement("disc") : nullptr; disc; disc = disc->NextSiblingElement("disc"))
                if (const char* id = disc->Attribute("id"); id && QString::fromUtf8(id) == discId)
                    return medium;
        }
        return first;
    }

    QJsonObject ReadCache()
    {
        // A missing or unreadable file, or text that is not a JSON object, gives an empty object,
        // so every disc counts as uncached.
        QFile file(CMusicBrainzLookup::CachePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The service's XML for a disc it knows; for one it does not, when it said so.
    void WriteCache(const QString& discId, const QJsonValue& entry)
    {
        // The whole file is read, changed and written again; a failed write is ignored and only
        // means the disc is asked for again later.
        QJsonObject cache = ReadCache();
        cache.insert(discId, entry);
        QDir().mkpath(QFileInfo(CMusicBrainzLookup::CachePath()).absolutePath());
        QSaveFile file(CMusicBrainzLookup::CachePath());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(cache).toJson(QJsonDocument::Compact));
            file.commit();
        }
    }

    // The service's rule is for the whole program.
    CMusicBrainzLookup::CPacer& ProgramPacer()
    {
        // A gap of one second, shared by every instance because the pacer is a function-local
        // static.
        static CMusicBrainzLookup::CPacer pacer(std::chrono::seconds(1));
        return pacer;
    }
} // namespace

struct CMusicBrainzLookup::CState {
    CHttpFetcher fetcher;
    bool alive = true;
};

std::chrono::milliseconds CMusicBrainzLookup::CPacer::Reserve(Clock::time_point now)
{
    // With a 1 s gap: a call at t=0 returns 0 and next becomes 1 s; at 0.2 s it returns 800 ms and
    // next becomes 2 s; at 0.3 s it returns 1700 ms; at 5 s it returns 0 again.
    if (!m_any || now >= m_next) {
        m_any = true;
        m_next = now + m_gap;
        return std::chrono::milliseconds(0);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_next - now);
    m_next += m_gap;
    return wait;
}

CMusicBrainzLookup::CMusicBrainzLookup() : m_state(std::make_shared<CState>()) { }

CMusicBrainzLookup::~CMusicBrainzLookup()
{
    // alive is cleared first, so timers already queued find it false and do nothing.
    m_state->alive = false;
    m_state->fetcher.CancelAll();
}

QString CMusicBrainzLookup::DiscIdFromToc(int first, int last, const QList<int>& starts, int leadOut)
{
    // Needs exactly one start per track. For example, first=1 and last=12 need 12 starts; anything
    // else gives an empty identifier.
    if (first < 1 || last < first || last > 99 || starts.size() != last - first + 1)
        return {};
    // This is libdiscid's layout: slot 0 holds the lead-out and slot n holds the start of track n.
    int offsets[100] = {};
    offsets[0] = leadOut;
    for (int i = 0; i < starts.size(); ++i)
        offsets[first + i] = starts[i];
    DiscId* disc = discid_new();
    if (!disc)
        return {};
    QString id;
    // If discid_put rejects the table of contents the identifier stays empty; the handle is freed
    // either way.
    if (discid_put(disc, first, last, offsets))
        id = QString::fromLatin1(discid_get_id(disc));
    discid_free(disc);
    return id;
}

bool CMusicBrainzLookup::ReadAnswer(const QByteArray& xml, const QString& discId, QList<CRelease>* releases, QString* error)
{
    tinyxml2::XMLDocument document;
    document.Parse(xml.constData(), size_t(xml.size()));
    // On a parse error or the wrong root element this returns false with the error, and releases
    // are left as they were.
    const tinyxml2::XMLElement* root = document.Error() ? nullptr : document.RootElement();
    if (!root || QLatin1String(root->Name()) != QLatin1String("metadata")) {
        *error = QStringLiteral("the disc service's answer is not its XML");
        return false;
    }
    const tinyxml2::XMLElement* disc = root->FirstChildElement("disc");
    const tinyxml2::XMLElement* list = disc ? disc->FirstChildElement("release-list") : nullptr;
    // The cap counts entries already in *releases as well as the new ones.
    for (const tinyxml2::XMLElement* release = list ? list->FirstChildElement("release") : nullptr; release && releases->size() < kMaxReleases;
         release = release->NextSiblingElement("release")) {
        CRelease r;
        r.id = QString::fromUtf8(release->Attribute("id") ? release->Attribute("id") : "");
        r.title = Text(release, "title");
        r.artist = Credit(release);
        r.date = Text(release, "date");
        const tinyxml2::XMLElement* medium = MediumOf(release, discId);
        const tinyxml2::XMLElement* tracks = medium ? medium->FirstChildElement("track-list") : nullptr;
        for (const tinyxml2::XMLElement* track = tracks ? tracks->FirstChildElement("track") : nullptr; track; track = track->NextSiblingElement("track")) {
            // In the order of their positions; a track without one comes next.
            bool numbered = false;
            const int position = Text(track, "position").toInt(&numbered);
            // For example, positions 1 and 3 and then a track with no position go to indices 0, 2
            // and 3, and index 1 stays empty. Position 0, or any past 99, is skipped.
            const int index = numbered ? position - 1 : int(r.titles.size());
            if (index < 0 || index >= kMaxTracks)
                continue;
            // Titles and artists grow together, so the two lists always have the same length.
            while (r.titles.size() <= index) {
                r.titles << QString();
                r.artists << QString();
            }
            const tinyxml2::XMLElement* recording = track->FirstChildElement("recording");
            QString title = Text(track, "title");
            if (title.isEmpty())
                title = Text(recording, "title");
            QString artist = Credit(track);
            if (artist.isEmpty())
                artist = Credit(recording);
            r.titles[index] = title;
            // The track's own credit is used, else the recording's, else the release's.
            r.artists[index] = artist.isEmpty() ? r.artist : artist;
        }
        releases->append(r);
    }
    return true;
}

namespace {
    // A flag for this process only; it is never written to the settings.
    bool g_disabled = false;
}

void CMusicBrainzLookup::DisableForThisRun()
{
    g_disabled = true;
}

bool CMusicBrainzLookup::IsEnabled()
{
    // Lookups are on when the setting is absent.
    return !g_disabled && CSettingsStore::GetProfileInt(QStringLiteral("General"), QStringLiteral("MusicBrainzLookup"), 1) != 0;
}

QString CMusicBrainzLookup::GetHost()
{
    QString value = CSettingsStore::GetProfileString(QStringLiteral("General"), QStringLiteral("MusicBrainzHost"), {}).trimmed();
    if (value.isEmpty())
        value = QStringLiteral("https://musicbrainz.org");
    if (!value.contains(QLatin1String("://")))
        value.prepend(QLatin1String("https://"));
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QUrl CMusicBrainzLookup::GetAddress(const QString& discId)
{
    // The inc parameters ask for the artist credits and recordings that ReadAnswer reads.
    return QUrl(GetHost() + QStringLiteral("/ws/2/discid/") + QString::fromLatin1(QUrl::toPercentEncoding(discId))
        + QStringLiteral("?inc=artists+recordings"));
}

QString CMusicBrainzLookup::CachePath()
{
    return CShell::GetAppDataFolder() + QStringLiteral("/Norvex/MusicBrainz.json");
}

QByteArray CMusicBrainzLookup::UserAgent()
{
    // The service asks every program to name itself and where it comes from.
    const QString version = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("0") : QCoreApplication::applicationVersion();
    return QStringLiteral("Vidlume/%1 ( https://vidlume.org )").arg(version).toUtf8();
}

void CMusicBrainzLookup::Lookup(const QString& discId, Done done)
{
    const QJsonValue cached = ReadCache().value(discId);
    const qint64 unknownSince = cached.toObject().value(QLatin1String("unknownSince")).toInteger(-1);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::weak_ptr<CState> weak = m_state;
    // For example, a marker set three days ago is a cache hit, with no releases and no error; one
    // set eight days ago, or set in the future, is asked for again.
    if ((cached.isString() && !cached.toString().isEmpty()) || (unknownSince >= 0 && unknownSince <= now && now - unknownSince < kKeepUnknownSeconds)) {
        QList<CRelease> releases;
        QString error;
        const QByteArray answer = cached.toString().toUtf8();
        // Cached XML that no longer parses gives no releases, and the parse error is passed on.
        if (!answer.isEmpty() && !ReadAnswer(answer, discId, &releases, &error))
            releases.clear();
        // The answer is delivered on a zero timer, so done never runs before Lookup returns, the
        // same as on the network path.
        QTimer::singleShot(0, [weak, done, releases, error] {
            if (auto state = weak.lock(); state && state->alive)
                done(releases, error);
        });
        return;
    }
    // The slot is reserved when Lookup is called, so several lookups in a row are spaced one gap
    // apart.
    const auto wait = ProgramPacer().Reserve(CPacer::Clock::now());
    QTimer::singleShot(wait, [weak, discId, done] {
        auto state = weak.lock();
        if (!state || !state->alive)
            return;
        state->fetcher.Get(GetAddress(discId), UserAgent(), [discId, done](const HttpAnswer& answer) {
            QList<CRelease> releases;
            QString error;
            if (answer.ok) {
                // Only answers that parse are cached; one that does not parse gives no releases
                // and its error.
                if (ReadAnswer(answer.body, discId, &releases, &error))
                    WriteCache(discId, QString::fromUtf8(answer.body));
                else
                    releases.clear();
            } else if (answer.status == 404) {
                // The service knows no such disc: that is an answer too, for a while.
                WriteCache(discId, QJsonObject { { QStringLiteral("unknownSince"), QDateTime::currentSecsSinceEpoch() } });
            } else {
                // Other failures are not cached, so the next lookup asks the service again.
                error = answer.error;
            }
            done(releases, error);
        });
    });
}

void CMusicBrainzLookup::LookupAndWait(const QString& discId, QList<CRelease>* releases, QString* error)
{
    QEventLoop loop;
    bool ended = false;
    Lookup(discId, [&](const QList<CRelease>& found, const QString& why) {
        *releases = found;
        *error = why;
        ended = true;
        loop.quit();
    });
    // The flag covers a done that ran synchronously; otherwise the nested loop runs until done
    // quits it.
    if (!ended)
        loop.exec();
}

} // namespace vidlume
