// The audio CD page over CD images the drive table offers as drives: what it lists when first
// shown, marks that survive a new reading, following a drive change and device events, and what a
// double-click opens.

#include "devices/CAudioCDSrcDev.h"
#include "tests/components/CdImages.h"
#include "tests/components/Fixtures.h"
#include "ui/CAudioCDSrcPage.h"
#include "ui/CMediaListCtrl.h"
#include "ui/DevicePages.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

class AudioCDPageTest : public ::testing::Test {
protected:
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
    // A disc with fewer tracks keeps the marks that still have a row.
    List()->SetCheck(1, true);
    Choose(1);
    EXPECT_EQ(m_device->GetSelectedDrive(), "G:");
    ASSERT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(Marked(), QList<int>({ 1 }));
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

TEST_F(AudioCDPageTest, DoubleClickOpensTheTrack)
{
    QStringList opened;
    m_page->SetOpener([&opened](const QString& address) {
        opened << address;
        return true;
    });
    List()->selectionModel()->select(List()->model()->index(1, List()->GetTextColumn()), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit List()->Notify(MLN_ACTIVATE);
    // An image has no CD address: the image is what a player opens.
    EXPECT_EQ(opened, QStringList({ QString::fromStdString(m_four.path) }));
    // A real drive's track by the desktop's CD address.
    SetDrives("E=optical:/dev/sr7");
    m_page->FillDriveBox();
    EXPECT_EQ(m_page->GetTrackAddress(1), "cdda://sr7/Track 2.wav");
    // Nothing selected: nothing opened.
    List()->clearSelection();
    emit List()->Notify(MLN_ACTIVATE);
    EXPECT_EQ(opened.size(), 1);
}
