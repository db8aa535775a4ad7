// An audio CD's names: CD-Text first, else the music database, asked for the disc identifier that
// libdiscid makes of the table of contents. The database is a local server answering as the web
// service does (answers written here after its ws/2 XML schema).

#include "devices/CAudioCDSrcDev.h"
#include "devices/CMusicBrainzLookup.h"
#include "platform/settings/CSettingsStore.h"
#include "tests/app/LocalHttpServer.h"
#include "tests/app/MusicBrainzAnswers.h"
#include "tests/app/RunVidlume.h"
#include "tests/components/CdImages.h"
#include "tests/components/Fixtures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace vidlume;
using namespace vidlume::test;
using Release = CMusicBrainzLookup::CRelease;

namespace {

// The identifier as the database defines it: SHA-1 over the first and last track numbers and 100
// sector offsets (the lead-out first, then each track's, zeros after the last) in upper-case hex,
// in Base64 with '.', '_' and '-' for '+', '/' and '='.
QString DiscIdByHand(int first, int last, const QList<int>& starts, int leadOut)
{
    // The text opens with the first and last track numbers as two upper-case hex digits each, so
    // tracks 1 to 3 give "0103".
    QByteArray text = QByteArray::number(first, 16).rightJustified(2, '0').toUpper() + QByteArray::number(last, 16).rightJustified(2, '0').toUpper();
    // There are exactly 100 offset slots. Slot 0 holds the lead-out, slots first onward hold the
    // given track starts, and every other slot is zero.
    for (int i = 0; i < 100; ++i) {
        // Slot i maps to starts[i - first], so with first = 1 slot 1 reads starts[0]. The i >=
        // first guard keeps slots below the first track at zero.
        const int offset = i == 0 ? leadOut : (i - first < starts.size() && i >= first ? starts[i - first] : 0);
        // Each offset is 8 upper-case hex digits, so the hashed text is 4 + 800 = 804 characters.
        text += QByteArray::number(offset, 16).rightJustified(8, '0').toUpper();
    }
    // SHA-1 gives 20 bytes, and Base64 of 20 bytes is 28 characters ending in one '='. That is why
    // the identifier is expected to be 28 long.
    QByteArray id = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toBase64();
    // The three replaced characters are distinct and none is a replacement, so the order of the
    // calls does not change the result.
    id.replace('+', '.').replace('/', '_').replace('=', '-');
    return QString::fromLatin1(id);
}

// Runs the program, in this test's home and with its settings, while this thread's event loop
// serves the local server.
ProcessRun RunServing(const QString& drives, const QStringList& arguments)
{
    // The drives variable maps drive letters to image files, as in "E=optical:<path>", so the
    // program reads the images as optical drives.
    QProcessEnvironment env = TerminalEnvironment();
    env.insert("VIDLUME_DRIVES", drives);
    return RunVidlumeIn(env, arguments, true);
}

// Runs ffprobe on a written file and returns its format tags. Keys are lower-cased so that "TITLE"
// and "title" compare alike; of two keys differing only in case, the later one wins.
std::map<QString, QString> ProbeTags(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", { "-v", "error", "-show_entries", "format_tags", "-of", "json", path });
    // A timeout only records a failed expectation, and the output read so far is still parsed.
    EXPECT_TRUE(probe.waitForFinished(60000));
    // Output that is not JSON gives empty objects all the way down, hence an empty map.
    const QJsonObject tags = QJsonDocument::fromJson(probe.readAllStandardOutput()).object()["format"].toObject()["tags"].toObject();
    std::map<QString, QString> fields;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        fields[it.key().toLower()] = it.value().toString();
    return fields;
}

} // namespace

TEST(MusicBrainzTest, TheDiscIdentifierOfAnImageIsTheOneComputedByHand)
{
    const std::string folder = ScratchFolder();
    CdImage plain, extra;
    std::string error;
    // Each track is given by its length in sectors. The first track starts at sector 150 and each
    // later one at the previous start plus its length.
    ASSERT_TRUE(MakeCdImage(folder, "plain", { { 376 }, { 151 }, { 900 } }, &plain, &error)) << error;
    // A CD-Extra: the music session ends at its own lead-out, before the data session.
    ASSERT_TRUE(MakeCdImage(folder, "extra", { { 300 }, { 200 }, { 400, true, {}, {}, 2 } }, &extra, &error)) << error;
    // Set in this process, so that ReadDiscContents below resolves F: and G: to the two images.
    qputenv("VIDLUME_DRIVES", QString("F=optical:%1,G=optical:%2").arg(QString::fromStdString(plain.path), QString::fromStdString(extra.path)).toUtf8());

    const CAudioCDSrcDev::CDiscContents disc = CAudioCDSrcDev::ReadDiscContents("F:");
    ASSERT_TRUE(disc.read) << disc.problem.toStdString();
    // Starts 150, 526 and 677; the lead-out is 150 + 376 + 151 + 900 = 1577.
    EXPECT_EQ(disc.discId, DiscIdByHand(1, 3, { 150, 150 + 376, 150 + 376 + 151 }, 150 + 376 + 151 + 900));
    EXPECT_EQ(disc.discId.size(), 28);

    const CAudioCDSrcDev::CDiscContents mixed = CAudioCDSrcDev::ReadDiscContents("G:");
    ASSERT_TRUE(mixed.read) << mixed.problem.toStdString();
    // Only the two music tracks count. Their lead-out is 150 + 300 + 200 = 650, and the data track
    // of the second session is left out.
    EXPECT_EQ(mixed.discId, DiscIdByHand(1, 2, { 150, 450 }, 650));
    // Cleared so that later tests in this process do not see these drives.
    qunsetenv("VIDLUME_DRIVES");
}

TEST(MusicBrainzTest, TheAnswerReaderTakesTheDiscsMediumAndItsCredits)
{
    // The identifier holds '.', '_' and '-', the characters that stand for Base64's '+', '/' and
    // '='.
    const QString id = "xyz.ab_C-";
    QList<Release> releases;
    QString error;
    // The join phrase is XML-escaped here and is expected back as " & ".
    const QByteArray answer = Answer(id, { ReleaseXml("r1", "Album", Credit("Ann", " &amp; ") + Credit("Bob"), id, { { "One", "" }, { "Two", "Guest" } }),
                                             ReleaseXml("r2", "Album (Deluxe)", Credit("Ann"), id, { { "Uno", "" }, { "Dos", "" } }) });
    ASSERT_TRUE(CMusicBrainzLookup::ReadAnswer(answer, id, &releases, &error)) << error.toStdString();
    ASSERT_EQ(releases.size(), 2);
    // Tracks come back in position order although ReleaseXml writes them reversed. A track without
    // its own artist takes the release's credit, and the first medium's "Not This" is not taken.
    EXPECT_EQ(releases[0], (Release { "r1", "Album", "Ann & Bob", "2004-05-17", { "One", "Two" }, { "Ann & Bob", "Guest" } }));
    EXPECT_EQ(releases[1].titles, QStringList({ "Uno", "Dos" }));

    // No release at all is an answer; what is not the service's XML is not.
    releases.clear();
    EXPECT_TRUE(CMusicBrainzLookup::ReadAnswer(Answer(id, {}), id, &releases, &error));
    EXPECT_TRUE(releases.isEmpty());
    // A truncated document, an HTML error page and an empty body must each fail with a message.
    for (const QByteArray& bad : { QByteArray("<metadata><disc"), QByteArray("<html>Service Unavailable</html>"), QByteArray() }) {
        // Cleared so that each bad answer must set its own message.
        error.clear();
        EXPECT_FALSE(CMusicBrainzLookup::ReadAnswer(bad, id, &releases, &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(MusicBrainzTest, RequestsAreSpacedASecondApart)
{
    using namespace std::chrono;
    CMusicBrainzLookup::CPacer pacer(seconds(1));
    // A fixed point on the steady clock, so the expected waits do not depend on the real time.
    const auto t0 = steady_clock::time_point() + hours(1);
    EXPECT_EQ(pacer.Reserve(t0), milliseconds(0));
    // Two more at once: each waits for the turn after the one before.
    EXPECT_EQ(pacer.Reserve(t0 + milliseconds(100)), milliseconds(900));
    // The second turn is at t0 + 1 s, so a third request at t0 + 100 ms gets t0 + 2 s, 1900 ms
    // away.
    EXPECT_EQ(pacer.Reserve(t0 + milliseconds(100)), milliseconds(1900));
    // Long after the last turn: at once again.
    EXPECT_EQ(pacer.Reserve(t0 + seconds(10)), milliseconds(0));
    // The last turn was t0 + 10 s, so the next is t0 + 11 s, 1 ms after t0 + 10.999 s.
    EXPECT_EQ(pacer.Reserve(t0 + seconds(10) + milliseconds(999)), milliseconds(1));
}

TEST(MusicBrainzTest, LookupsAnswerLaterFromTheServiceOrTheCache)
{
    CLocalHttpServer server;
    CSettingsStore::WriteProfileString("General", "MusicBrainzHost", server.Address(""));
    // A short timeout so the slow disc's case fails quickly. It is restored at the end of the
    // test.
    CHttpFetcher::SetTimeout(500);
    const QString one = "oneRelease", several = "severalReleases", unknown = "unknownDisc", slow = "slowDisc", broken = "brokenDisc";
    server.Serve(DiscPath(one), { Answer(one, { ReleaseXml("r1", "Album", Credit("Ann"), one, { { "One", "" } }) }) });
    server.Serve(DiscPath(several), { Answer(several, { ReleaseXml("r1", "First", Credit("Ann"), several, { { "A", "" } }),
                                                          ReleaseXml("r2", "Second", Credit("Bob"), several, { { "B", "" } }) }) });
    // Answered with status 404; the case table expects no releases and no error, that is, an
    // answer worth caching.
    server.Serve(DiscPath(unknown), { "<?xml version=\"1.0\"?><error><text>Not Found</text></error>", true, false, 404 });
    // The case table expects this lookup to fail and to be asked again in the second round.
    server.Serve(DiscPath(slow), { {}, true, true });
    // A truncated XML body, which the answer reader must refuse.
    server.Serve(DiscPath(broken), { "<metadata><disc id=" });

    const struct {
        QString id;
        QStringList titles; // of the releases
        // Whether the callback got a non-empty error.
        bool failed;
        // Whether the second round is answered without a new request.
        bool cached;
    } cases[] = {
        { one, { "Album" }, false, true },
        { several, { "First", "Second" }, false, true },
        { unknown, {}, false, true },
        { slow, {}, true, false },
        { broken, {}, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // One lookup object serves both rounds of a case, so round 1 sees whatever round 0 cached.
        CMusicBrainzLookup lookup;
        for (int round = 0; round < 2; ++round) {
            bool answered = false;
            QList<Release> releases;
            QString error;
            // The callback writes into this round's locals, which stay alive because the loop
            // below runs until it has been called.
            lookup.Lookup(c.id, [&](const QList<Release>& found, const QString& why) {
                answered = true;
                releases = found;
                error = why;
            });
            // The caller (the window) goes on at once: the answer comes through its event loop.
            EXPECT_FALSE(answered);
            // A nested event loop, polled every 10 ms, lets the answer arrive and quits once it
            // has.
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (answered)
                    loop.quit();
            });
            poll.start(10);
            loop.exec();
            QStringList titles;
            for (const Release& r : releases)
                titles << r.title;
            EXPECT_EQ(titles, c.titles);
            EXPECT_EQ(!error.isEmpty(), c.failed) << error.toStdString();
            // The second time the cache answers, without a request, for what the service said.
            EXPECT_EQ(server.Requests(DiscPath(c.id)), c.cached ? 1 : round + 1);
        }
    }
    EXPECT_TRUE(server.LastRequest().contains("User-Agent: Vidlume/")) << server.LastRequest().toStdString();
    // Restores the timeout so that later tests are not cut off at 500 ms.
    CHttpFetcher::SetTimeout(10000);
}

TEST(MusicBrainzTest, ThatTheServiceKnewNoSuchDiscIsKeptForAWeek)
{
    CLocalHttpServer server;
    CSettingsStore::WriteProfileString("General", "MusicBrainzHost", server.Address(""));
    const qint64 now = QDateTime::currentSecsSinceEpoch(), day = 24 * 3600;
    const struct {
        QString id;
        qint64 unknownSince;
        bool asked;
    } cases[] = {
        { "yesterday", now - day, false },
        { "lastMonth", now - 30 * day, true },
        // A clock put back since: the entry cannot be trusted.
        { "tomorrow", now + day, true },
    };
    // The cache file is a JSON object keyed by disc identifier. Here each entry records only when
    // the service was found not to know the disc.
    QJsonObject cache;
    for (const auto& c : cases) {
        server.Serve(DiscPath(c.id), { Answer(c.id, { ReleaseXml("r1", "Entered Since", Credit("Ann"), c.id, { { "One", "" } }) }) });
        cache.insert(c.id, QJsonObject { { "unknownSince", c.unknownSince } });
    }
    // The cache's folder may not exist yet in a fresh home.
    QDir().mkpath(QFileInfo(CMusicBrainzLookup::CachePath()).absolutePath());
    QFile file(CMusicBrainzLookup::CachePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(cache).toJson());
    file.close();
    // "yesterday" is within a week, so the cache answers with no releases and no request. The
    // month-old entry and the future-dated one both lead to a request and the served release.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        CMusicBrainzLookup lookup;
        QList<Release> releases;
        QString error;
        lookup.LookupAndWait(c.id, &releases, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(server.Requests(DiscPath(c.id)), c.asked ? 1 : 0);
        EXPECT_EQ(releases.size(), c.asked ? 1 : 0);
    }
}

TEST(MusicBrainzTest, ACdConvertsNamedAndTaggedFromCdTextOrTheService)
{
    const std::string folder = ScratchFolder();
    CdImage named, plain;
    std::string error;
    ASSERT_TRUE(MakeCdImage(folder, "named", { { 80, false, "Intro", "The Band" }, { 90, false, "Outro", "The Band" } }, &named, &error, "Live"))
        << error;
    ASSERT_TRUE(MakeCdImage(folder, "plain", { { 100 }, { 120 } }, &plain, &error)) << error;
    // The plain image's tracks start at 150 and 150 + 100 = 250, and its lead-out is 250 + 120 =
    // 370. The server answers under that identifier.
    const QString discId = DiscIdByHand(1, 2, { 150, 250 }, 370);
    CLocalHttpServer server;
    server.Serve(DiscPath(discId), { Answer(discId, { ReleaseXml("r1", "Album", Credit("Ann"), discId,
                                                          { { QByteArray("Caf\xc3\xa9"), "" }, { "Two/Three", "Guest" } }) }) });
    CSettingsStore::WriteProfileInt("General", "UpdateCheck", 0);
    CSettingsStore::WriteProfileString("General", "MusicBrainzHost", server.Address(""));
    const QString drives = "E=optical:" + QString::fromStdString(named.path) + ",F=optical:" + QString::fromStdString(plain.path);
    // The converted files are looked for in the home's Videos folder.
    const QString videos = QDir::homePath() + "/Videos";
    const QStringList mp3 { "-sendto=My Computer", "-format=LAME MP3 Encoded Audio (MP3)", "-source=Audio CD" };

    // CD-Text: nothing is asked.
    const ProcessRun text = RunServing(drives, mp3 + QStringList { "-drive=E:" });
    EXPECT_EQ(text.exitCode, 0) << text.errors.toStdString();
    // CD-Text gives the file name "performer - title", the album title and a track tag of "2/2".
    EXPECT_EQ(ProbeTags(videos + "/The Band - Outro.mp3"),
        (std::map<QString, QString> { { "title", "Outro" }, { "artist", "The Band" }, { "album", "Live" }, { "album_artist", "The Band" }, { "track", "2/2" } }));

    // -nolookup: the numbers, and no request.
    const ProcessRun list = RunServing(drives, { "-list", "-source=Audio CD", "-drive=F:", "-nolookup" });
    EXPECT_EQ(list.exitCode, 0) << list.errors.toStdString();
    // Without a lookup the tracks get numbered names, and both short tracks show a duration of
    // 00:01.
    EXPECT_EQ(list.output, "1\tTrack 1 | Duration: | 00:01\n2\tTrack 2 | Duration: | 00:01\n");
    EXPECT_EQ(server.Requests(DiscPath(discId)), 0);

    // The service's names, listed and written; the second run asks the cache.
    const ProcessRun found = RunServing(drives, { "-list", "-source=Audio CD", "-drive=F:" });
    // The first track has no own artist, so it takes the release's credit "Ann".
    EXPECT_EQ(found.output, QString::fromUtf8("1\tAnn - Caf\xc3\xa9 | Duration: | 00:01\n2\tGuest - Two/Three | Duration: | 00:01\n"))
        << found.errors.toStdString();
    const ProcessRun converted = RunServing(drives, mp3 + QStringList { "-drive=F:" });
    EXPECT_EQ(converted.exitCode, 0) << converted.errors.toStdString();
    // Still one request after the list and the conversion: the second run was answered from the
    // cache.
    EXPECT_EQ(server.Requests(DiscPath(discId)), 1);
    EXPECT_EQ(ProbeTags(videos + QString::fromUtf8("/Ann - Caf\xc3\xa9.mp3")),
        (std::map<QString, QString> { { "title", QString::fromUtf8("Caf\xc3\xa9") }, { "artist", "Ann" }, { "album", "Album" }, { "album_artist", "Ann" },
            { "date", "2004-05-17" }, { "track", "1/2" } }));
    // The slash is not kept in the file name, where it becomes '_', but the title tag keeps it.
    EXPECT_EQ(ProbeTags(videos + "/Guest - Two_Three.mp3")["title"], "Two/Three");
}
