// The audio CD page over CD images the drive table offers as drives: what it lists when first
// shown, marks that belong to a disc, following a drive change and device events with the drive
// kept by its letter, saying when a drive holds no audio CD, and playing a double-clicked track.
// The disc's names come from a local server answering as the music database does: after the
// tracks are listed, with a release box when it offers several, and kept for the disc with the
// names the user gives tracks.

#include "components/ComponentGroups.h"
#include "conversion/CTranscodeTask.h"
#include "devices/CAudioCDSrcDev.h"
#include "platform/settings/CSettingsStore.h"
#include "tests/app/LocalHttpServer.h"
#include "tests/app/MusicBrainzAnswers.h"
#include "tests/components/CdImages.h"
#include "tests/components/Fixtures.h"
#include "ui/CAudioCDSrcPage.h"
#include "ui/CMediaListCtrl.h"
#include "ui/DevicePages.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

class AudioCDPageTest : public ::testing::Test {
protected:
    // A double-click writes the track through the CD track source and the Wave writer.
    static void SetUpTestSuite() { RegisterComponents(); }
    void SetUp() override
    {
        const std::string folder = ScratchFolder();
        std::string error;
        ASSERT_TRUE(MakeCdImage(folder, "four", { { 80 }, { 90 }, { 100 }, { 110 } }, &m_four, &error)) << error;
        ASSERT_TRUE(MakeCdImage(folder, "two", { { 80 }, { 90 } }, &m_two, &error)) << error;
        SetDrives("E=optical:" + QString::fromStdString(m_four.path) + ",G=optical:" + QString::fromStdString(m_two.path));
        RegisterDevicePages();
        // The music database is a server of the test's: it knows no disc unless told.
        CSettingsStore::WriteProfileString("General", "MusicBrainzHost", m_service.Address(""));
        BeforeShowing();
        m_device = std::make_unique<CAudioCDSrcDev>(nullptr);
        m_page = dynamic_cast<CAudioCDSrcPage*>(CDevicePage::FromDevice(m_device.get()));
        ASSERT_NE(m_page, nullptr);
        m_page->Create(&m_window);
        m_window.show();
        // The first showing lists the drives and the first drive's disc.
        Reading([this] { m_page->show(); });
    }
    void TearDown() override { qunsetenv("VIDLUME_DRIVES"); }
    virtual void BeforeShowing() { }

    static void SetDrives(const QString& drives) { qputenv("VIDLUME_DRIVES", drives.toUtf8()); }
    CMediaListCtrl* List() const { return m_page->GetMediaList(); }
    // Does what makes the page read a disc, and waits until the disc's tracks are listed: the
    // reading runs on a worker.
    template <class Action>
    void Reading(Action action) const
    {
        QSignalSpy read(m_page, &CAudioCDSrcPage::DiscRead);
        action();
        ASSERT_TRUE(read.wait(10000));
    }
    // As the user chooses a drive in the box.
    void Choose(int index) const
    {
        Reading([&] {
            m_page->GetDriveBox()->setCurrentIndex(index);
            emit m_page->GetDriveBox()->activated(index);
        });
    }
    // The drive the box shows and the one the device reads: they never differ.
    QString BoxDrive() const { return m_page->GetDriveBox()->currentText().left(2); }
    void Event(int code) const
    {
        Reading([&] { m_page->OnDocumentEvent(code, nullptr); });
    }
    QList<int> Marked() const
    {
        QList<int> rows;
        m_page->GetCheckedItems(&rows, false);
        return rows;
    }

    CLocalHttpServer m_service;
    CdImage m_four, m_two;
    QWidget m_window;
    std::unique_ptr<CAudioCDSrcDev> m_device;
    CAudioCDSrcPage* m_page = nullptr;
};

} // namespace

TEST_F(AudioCDPageTest, ListsTheDisc)
{
    EXPECT_EQ(m_page->GetDriveBox()->count(), 2);
    EXPECT_EQ(m_page->GetDriveBox()->itemText(1), "G: (two)");
    ASSERT_EQ(List()->GetItemCount(), 4);
    EXPECT_EQ(List()->GetItemText(0), "Track 1\nDuration:\t00:01");
    EXPECT_FALSE(List()->GetItem(0)->bitmap.IsEmpty()); // the audio picture
}

TEST_F(AudioCDPageTest, MarksStayOnTheirPositionsAcrossReadings)
{
    List()->SetCheck(2, true);
    List()->SetCheck(3, true);
    // Choosing the same drive again reads the disc again.
    Choose(0);
    EXPECT_EQ(List()->GetItemCount(), 4);
    EXPECT_EQ(Marked(), QList<int>({ 2, 3 }));
    // A device event: the disc is read again, the marks stay.
    Event(kDeviceArrived);
    EXPECT_EQ(Marked(), QList<int>({ 2, 3 }));
    // Another disc starts unmarked: the marks were the other disc's tracks.
    List()->SetCheck(1, true);
    Choose(1);
    EXPECT_EQ(m_device->GetSelectedDrive(), "G:");
    ASSERT_EQ(List()->GetItemCount(), 2);
    EXPECT_TRUE(Marked().isEmpty());
    // So does another disc in the same drive.
    List()->SetCheck(0, true);
    SetDrives("E=optical:" + QString::fromStdString(m_four.path) + ",G=optical:" + QString::fromStdString(m_four.path));
    Event(kDeviceArrived);
    EXPECT_EQ(BoxDrive(), "G:");
    ASSERT_EQ(List()->GetItemCount(), 4);
    EXPECT_TRUE(Marked().isEmpty());
}

TEST_F(AudioCDPageTest, FollowsDrivesAndDiscsThatComeAndGo)
{
    // The first drive goes away: the remaining drive takes its place in the box and is read.
    SetDrives("G=optical:" + QString::fromStdString(m_two.path));
    Event(kDeviceRemoved);
    EXPECT_EQ(m_page->GetDriveBox()->count(), 1);
    EXPECT_EQ(List()->GetItemCount(), 2);
    // Other events do nothing.
    SetDrives("");
    m_page->OnDocumentEvent(kTaskFinished, nullptr);
    EXPECT_EQ(List()->GetItemCount(), 2);
    // No drive at all: nothing listed, nothing marked.
    List()->SetCheck(0, true);
    Event(kDeviceRemoved);
    EXPECT_EQ(m_page->GetDriveBox()->count(), 0);
    EXPECT_EQ(m_device->GetSelectedDrive(), "");
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_TRUE(Marked().isEmpty());
}

TEST_F(AudioCDPageTest, TheDriveIsKeptByItsLetterWhenOthersComeAndGo)
{
    Choose(1);
    ASSERT_EQ(BoxDrive(), "G:");
    const std::string folder = ScratchFolder();
    CdImage other;
    std::string error;
    ASSERT_TRUE(MakeCdImage(folder, "other", { { 80 }, { 90 }, { 100 } }, &other, &error)) << error;
    const QString two = QString::fromStdString(m_two.path);
    const struct {
        const char* what;
        QString drives;
    } changes[] = {
        { "the drive before it goes", "G=optical:" + two },
        { "a drive comes before it", "D=optical:" + QString::fromStdString(other.path) + ",G=optical:" + two },
        { "a drive comes after it", "D=optical:" + QString::fromStdString(other.path) + ",G=optical:" + two + ",K=optical:" + QString::fromStdString(m_four.path) },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        List()->SetCheck(1, true);
        SetDrives(change.drives);
        Event(kDeviceRemoved);
        EXPECT_EQ(BoxDrive(), "G:");
        EXPECT_EQ(m_device->GetSelectedDrive(), "G:");
        EXPECT_EQ(List()->GetItemCount(), 2);
        EXPECT_EQ(Marked(), QList<int>({ 1 })); // the same disc keeps its marks
    }
}

TEST_F(AudioCDPageTest, StartsOnTheFirstAudioCdAndSaysWhenADriveHoldsNone)
{
    // E: holds something that is no audio CD (a folder, as a video DVD is offered).
    const QString folder = QString::fromStdString(ScratchFolder());
    SetDrives("E=optical:" + folder + ",G=optical:" + QString::fromStdString(m_two.path));
    CAudioCDSrcDev device(nullptr);
    auto* page = dynamic_cast<CAudioCDSrcPage*>(CDevicePage::FromDevice(&device));
    ASSERT_NE(page, nullptr);
    page->Create(&m_window);
    QSignalSpy read(page, &CAudioCDSrcPage::DiscRead);
    page->show();
    ASSERT_TRUE(read.wait(10000));
    EXPECT_EQ(page->GetDriveBox()->currentText().left(2), "G:");
    EXPECT_EQ(page->GetMediaList()->GetItemCount(), 2);
    EXPECT_EQ(page->GetStatusText(), "");

    // The user's own choice of a drive without one stays, and the page says why the list is empty.
    page->GetDriveBox()->setCurrentIndex(0);
    emit page->GetDriveBox()->activated(0);
    ASSERT_TRUE(read.wait(10000));
    EXPECT_EQ(device.GetSelectedDrive(), "E:");
    EXPECT_EQ(page->GetMediaList()->GetItemCount(), 0);
    EXPECT_TRUE(page->GetStatusText().startsWith("E: holds no audio CD")) << page->GetStatusText().toStdString();
}

TEST_F(AudioCDPageTest, DoubleClickPlaysTheClickedTrack)
{
    QStringList opened;
    QByteArray played;
    m_page->SetOpener([&](const QString& path) {
        opened << path;
        // What a player gets: the clicked track's samples after a Wave header.
        QFile file(path);
        played = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return true;
    });
    QSignalSpy done(m_page, &CAudioCDSrcPage::TrackPlayed);
    List()->selectionModel()->select(List()->model()->index(1, List()->GetTextColumn()), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit List()->Notify(MLN_ACTIVATE);
    ASSERT_TRUE(done.wait(10000));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(".wav"));
    const QByteArray track(reinterpret_cast<const char*>(m_four.tracks[1].data()), qsizetype(m_four.tracks[1].size()));
    ASSERT_GT(played.size(), track.size());
    EXPECT_TRUE(played.startsWith("RIFF"));
    EXPECT_TRUE(played.endsWith(track));
    EXPECT_LT(played.size(), track.size() + 100);
    EXPECT_TRUE(QFileInfo::exists(opened[0])); // while it may be playing

    // Nothing selected: nothing opened.
    List()->clearSelection();
    emit List()->Notify(MLN_ACTIVATE);
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(opened.size(), 1);

    // The played tracks go with the page.
    m_device.reset();
    EXPECT_FALSE(QFileInfo::exists(opened[0]));
}

namespace {

// Disc E (four tracks) is known to the music database by two releases; disc G is not.
class AudioCDNamesTest : public AudioCDPageTest {
protected:
    void BeforeShowing() override
    {
        m_discId = CAudioCDSrcDev::ReadDiscContents("E:").discId;
        ASSERT_FALSE(m_discId.isEmpty());
        const std::vector<std::pair<QByteArray, QByteArray>> first { { "A1", "" }, { "A2", "Guest" }, { "A3", "" }, { "A4", "" } },
            second { { "B1", "" }, { "B2", "" }, { "B3", "" }, { "B4", "" } };
        m_service.Serve(DiscPath(m_discId),
            { Answer(m_discId, { ReleaseXml("r1", "First", Credit("Ann"), m_discId, first), ReleaseXml("r2", "Second", Credit("Bob"), m_discId, second) }) });
    }

    // Another page on a new device, as after a restart, with its first disc read and, when
    // looked up, named.
    struct CAnotherPage {
        std::unique_ptr<CAudioCDSrcDev> device = std::make_unique<CAudioCDSrcDev>(nullptr);
        CAudioCDSrcPage* page = dynamic_cast<CAudioCDSrcPage*>(CDevicePage::FromDevice(device.get()));
    };
    std::unique_ptr<CAnotherPage> OpenAnother(QChar drive, bool lookedUp)
    {
        auto another = std::make_unique<CAnotherPage>();
        another->device->SelectDrive(drive);
        another->page->Create(&m_window);
        QSignalSpy read(another->page, &CAudioCDSrcPage::DiscRead), named(another->page, &CAudioCDSrcPage::NamesFound);
        another->page->show();
        EXPECT_TRUE(read.wait(10000));
        if (lookedUp) {
            EXPECT_TRUE(named.count() > 0 || named.wait(10000));
        }
        return another;
    }
    static QString FirstLine(const CAudioCDSrcPage* page, int row) { return page->GetMediaList()->GetItemText(row).section('\n', 0, 0); }
    // The task the device makes of the track on its disc.
    static std::unique_ptr<CTranscodeTask> Task(CAudioCDSrcDev* device, int position)
    {
        QList<CTranscodeTask*> tasks;
        const QStringList locators { device->GetSelectedDrive() + QString::number(position) };
        EXPECT_TRUE(device->CreateTasks(&tasks, nullptr, &locators));
        EXPECT_EQ(tasks.size(), 1);
        return std::unique_ptr<CTranscodeTask>(tasks.value(0));
    }
    // As the user renames a track in the list: F2 on its row, the new name, Enter.
    void Rename(CAudioCDSrcPage* page, int row, const QString& name)
    {
        CMediaListCtrl* list = page->GetMediaList();
        list->selectionModel()->select(list->model()->index(row, list->GetTextColumn()), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Keys reach the page the view shows, which it enables.
        page->setEnabled(true);
        QTest::keyClick(list, Qt::Key_F2);
        auto* editor = list->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(editor->isVisible());
    }

    QString m_discId;
};

} // namespace

TEST_F(AudioCDNamesTest, NamesComeAfterTheTracksAndAnotherReleaseRenamesThem)
{
    // The tracks are listed under their numbers while the database is still to answer.
    QSignalSpy named(m_page, &CAudioCDSrcPage::NamesFound);
    EXPECT_EQ(List()->GetItemText(0), "Track 1\nDuration:\t00:01");
    EXPECT_EQ(m_page->GetNamesText(), "Looking the names of the disc up...");
    ASSERT_TRUE(named.wait(10000));
    EXPECT_EQ(m_page->GetNamesText(), "First - Ann");
    EXPECT_EQ(List()->GetItemText(0), "Ann - A1\nDuration:\t00:01");
    EXPECT_EQ(FirstLine(m_page, 1), "Guest - A2");

    // The other release is offered in the box; choosing it renames the rows and later tasks.
    QComboBox* releases = m_page->GetReleaseBox();
    ASSERT_TRUE(releases->isVisible());
    ASSERT_EQ(releases->count(), 2);
    EXPECT_EQ(releases->currentIndex(), 0);
    EXPECT_EQ(releases->itemText(1), "Second - Bob (2004-05-17)");
    List()->SetCheck(2, true);
    releases->setCurrentIndex(1);
    emit releases->activated(1);
    EXPECT_EQ(m_page->GetNamesText(), "Second - Bob");
    EXPECT_EQ(FirstLine(m_page, 1), "Bob - B2");
    EXPECT_EQ(Marked(), QList<int>({ 2 }));
    const std::unique_ptr<CTranscodeTask> task = Task(m_device.get(), 1);
    EXPECT_EQ(task->GetTitle(), "Bob - B2");
    EXPECT_EQ(task->GetTags().Get("album"), "Second");
    EXPECT_EQ(task->GetTags().Get("title"), "B2");
    EXPECT_EQ(task->GetTags().Get("artist"), "Bob");

    // A re-read of the disc keeps the choice without asking again; so does a new page, which the
    // cache answers.
    Event(kDeviceArrived);
    EXPECT_EQ(FirstLine(m_page, 1), "Bob - B2");
    EXPECT_EQ(Marked(), QList<int>({ 2 }));
    const auto another = OpenAnother('E', true);
    EXPECT_EQ(another->page->GetNamesText(), "Second - Bob");
    EXPECT_EQ(another->page->GetReleaseBox()->currentIndex(), 1);
    EXPECT_EQ(FirstLine(another->page, 0), "Bob - B1");
    EXPECT_EQ(m_service.Requests(DiscPath(m_discId)), 1);

    // An answer that is not the service's: the line says why there are no names, and no box.
    m_service.Serve(DiscPath(CAudioCDSrcDev::ReadDiscContents("G:").discId), { "<html>Service Unavailable</html>" });
    Choose(1);
    QSignalSpy failed(m_page, &CAudioCDSrcPage::NamesFound);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(m_page->GetNamesText(), "The names of the disc could not be looked up: the disc service's answer is not its XML");
    EXPECT_FALSE(m_page->GetReleaseBox()->isVisible());
    EXPECT_EQ(FirstLine(m_page, 0), "Track 1");
}

TEST_F(AudioCDNamesTest, ANameTheUserGivesATrackIsKeptForTheDisc)
{
    QSignalSpy named(m_page, &CAudioCDSrcPage::NamesFound);
    ASSERT_TRUE(named.wait(10000));
    // A disc the database named and one it does not know: the title given replaces the track's,
    // its artist stays.
    const struct {
        QChar drive;
        int row;
        QString title, line;
    } cases[] = {
        { 'E', 1, "My Song", "Guest - My Song" },
        { 'G', 0, QString::fromUtf8("\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f"), QString::fromUtf8("\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.drive).toStdString());
        if (m_device->GetSelectedLetter() != c.drive) {
            QSignalSpy unknown(m_page, &CAudioCDSrcPage::NamesFound);
            Choose(m_page->GetDriveBox()->findData(QVariant(c.drive)));
            ASSERT_TRUE(unknown.wait(10000));
            // Not known to the database: no line above the tracks.
            EXPECT_EQ(m_page->GetNamesText(), "");
        }
        List()->SetCheck(c.row, true);
        Rename(m_page, c.row, c.title);
        EXPECT_EQ(FirstLine(m_page, c.row), c.line);
        EXPECT_TRUE(List()->GetCheck(c.row));
        const std::unique_ptr<CTranscodeTask> task = Task(m_device.get(), c.row);
        EXPECT_EQ(task->GetTitle(), c.line);
        EXPECT_EQ(QString::fromStdString(task->GetTags().Get("title")), c.title);

        // A re-read, and a new page on the same disc, as after a restart.
        Event(kDeviceArrived);
        EXPECT_EQ(FirstLine(m_page, c.row), c.line);
        const auto another = OpenAnother(c.drive, c.drive == 'E');
        EXPECT_EQ(FirstLine(another->page, c.row), c.line);
        EXPECT_EQ(Task(another->device.get(), c.row)->GetTitle(), c.line);
        // The other tracks keep their own names.
        EXPECT_EQ(FirstLine(another->page, c.row + 1), c.drive == 'E' ? "Ann - A3" : "Track 2");
    }

    // An empty name gives the track its own back.
    Rename(m_page, 0, "");
    EXPECT_EQ(FirstLine(m_page, 0), "Track 1");
    EXPECT_EQ(Task(m_device.get(), 0)->GetTitle(), "Audio CD - Track 1");
}
