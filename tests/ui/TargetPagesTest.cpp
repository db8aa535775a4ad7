// The pages of the players and of the netbook over folders the drive table offers as drives: what
// they list, and how the netbook page follows sticks that come and go without losing the user's.

#include "conversion/CTargetHandler.h"
#include "devices/CIPodTgtDev.h"
#include "devices/CNetbookTgtDev.h"
#include "tests/components/Fixtures.h"
#include "ui/CITunesTgtPage.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CNetbookTgtPage.h"
#include "ui/DevicePages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

QStringList Names(const CMediaListCtrl* list)
{
    QStringList names;
    for (int row = 0; row < list->GetItemCount(); ++row)
        names << QFileInfo(list->GetItemPath(row)).fileName();
    names.sort();
    return names;
}

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class TargetPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterDevicePages();
        scratch = QString::fromStdString(ScratchFolder());
    }
    void TearDown() override { qunsetenv("VIDLUME_DRIVES"); }
    static void SetDrives(const QString& drives) { qputenv("VIDLUME_DRIVES", drives.toUtf8()); }
    template <class Page>
    Page* Show(CBaseDevice* device)
    {
        auto* page = dynamic_cast<Page*>(CDevicePage::FromDevice(device));
        EXPECT_NE(page, nullptr);
        if (page) {
            page->Create(&window);
            window.show();
            page->show();
        }
        return page;
    }

    QString scratch;
    QWidget window;
};

TEST_F(TargetPagesTest, ThePlayerPageListsTheSharedFolderAgainWhenATransferEnds)
{
    CIPodTgtDev device(nullptr);
    const QString folder = device.GetOutputFolder();
    QDir(folder).removeRecursively();
    // Shown before anything was converted: the folder is made, and the list is empty.
    CITunesTgtPage* page = Show<CITunesTgtPage>(&device);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(page->GetMediaList()->GetItemCount(), 0);
    Touch(folder + "/old.mp4");
    page->OnDocumentEvent(kTaskAborted, nullptr);
    EXPECT_EQ(Names(page->GetMediaList()), QStringList { "old.mp4" });

    Touch(folder + "/new.m4a");
    Touch(folder + "/notes.txt");
    page->OnDocumentEvent(kDeviceArrived, nullptr);
    EXPECT_EQ(Names(page->GetMediaList()), QStringList { "old.mp4" });
    page->OnDocumentEvent(kTaskFinished, nullptr);
    EXPECT_EQ(Names(page->GetMediaList()), (QStringList { "new.m4a", "old.mp4" }));
}

TEST_F(TargetPagesTest, TheNetbookPageFollowsTheSticks)
{
    for (const char* name : { "/stick", "/card", "/stick/sub" })
        QDir().mkpath(scratch + name);
    Touch(scratch + "/stick/movie.mp4");
    Touch(scratch + "/stick/song.mp3");
    Touch(scratch + "/card/film.mp4");
    SetDrives("E=optical:" + scratch + "/card,H=removable:" + scratch + "/card");
    CNetbookTgtDev device(nullptr);
    CNetbookTgtPage* page = Show<CNetbookTgtPage>(&device);
    ASSERT_NE(page, nullptr);
    QComboBox* drives = page->GetDriveBox();
    ASSERT_EQ(drives->count(), 1);
    EXPECT_EQ(page->GetFolderPath(), scratch + "/card");
    EXPECT_EQ(Names(page->GetMediaList()), QStringList { "film.mp4" });

    // The profile box offers the MPEG-4 profiles; choosing one selects it.
    QComboBox* profiles = page->GetProfileBox();
    CTargetHandler* handler = device.GetCurrentFormat();
    ASSERT_EQ(profiles->count(), handler->GetProfileCount());
    EXPECT_EQ(profiles->itemText(2), handler->GetProfile(2).m_name);
    profiles->setCurrentIndex(2);
    emit profiles->activated(2);
    EXPECT_EQ(handler->GetCurrentProfileIndex(), 2);

    // A second stick with an earlier letter: the box is rebuilt and keeps the user's card.
    // Video only, no folders.
    SetDrives("H=removable:" + scratch + "/card,G=removable:" + scratch + "/stick");
    page->OnDocumentEvent(kDeviceArrived, nullptr);
    ASSERT_EQ(drives->count(), 2);
    EXPECT_EQ(drives->currentIndex(), 1);
    EXPECT_EQ(page->GetFolderPath(), scratch + "/card");
    EXPECT_EQ(device.GetTargetFolder(), scratch + "/card");
    EXPECT_EQ(Names(page->GetMediaList()), QStringList { "film.mp4" });
    drives->setCurrentIndex(0);
    emit drives->activated(0);
    EXPECT_EQ(device.GetTargetFolder(), scratch + "/stick");
    EXPECT_EQ(Names(page->GetMediaList()), QStringList { "movie.mp4" });
    // The chosen stick pulled out: the one left is chosen.
    SetDrives("H=removable:" + scratch + "/card");
    page->OnDocumentEvent(kDeviceRemoved, nullptr);
    ASSERT_EQ(drives->count(), 1);
    EXPECT_EQ(device.GetTargetFolder(), scratch + "/card");
    EXPECT_EQ(Names(page->GetMediaList()), QStringList { "film.mp4" });

    // All sticks gone: the box is empty, the list keeps what it showed, nothing is available.
    SetDrives("E=optical:" + scratch + "/card");
    page->OnDocumentEvent(kDeviceRemoved, nullptr);
    EXPECT_EQ(drives->count(), 0);
    EXPECT_TRUE(page->GetFolderPath().isEmpty());
    EXPECT_EQ(Names(page->GetMediaList()), QStringList { "film.mp4" });
    EXPECT_FALSE(device.IsAvailable());
    EXPECT_TRUE(device.GetTargetFolder().isEmpty());
}

} // namespace
