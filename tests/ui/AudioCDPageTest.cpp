// The audio CD page over CD images the drive table offers as drives: what it lists when first
// shown, marks that belong to a disc, following a drive change and device events with the drive
// kept by its letter, saying when a drive holds no audio CD, and playing a double-clicked track.

#include "components/ComponentGroups.h"
#include "devices/CAudioCDSrcDev.h"
#include "tests/components/CdImages.h"
#include "tests/components/Fixtures.h"
#include "ui/CAudioCDSrcPage.h"
#include "ui/CMediaListCtrl.h"
#include "ui/DevicePages.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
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
        m_device = std::make_unique<CAudioCDSrcDev>(nullptr);
        m_page = dynamic_cast<CAudioCDSrcPage*>(CDevicePage::FromDevice(m_device.get()));
        ASSERT_NE(m_page, nullptr);
        m_page->Create(&m_window);
        m_window.show();
        // The first showing lists the drives and the first drive's disc.
        Reading([this] { m_page->show(); });
    }
    void TearDown() override { qunsetenv("VIDLUME_DRIVES"); }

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
