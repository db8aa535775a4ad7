// The video DVD page on a disc given as a drive: the titles it lists, the marks it keeps and the
// drive box, with the disc read off the window's thread.

#include "tests/app/RecordingErrorSink.h"
#include "tests/devices/DvdInfoFileTest.h"

#include "devices/CVideoDVDSrcDev.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CVideoDVDSrcPage.h"
#include "ui/DevicePages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

void WriteDisc(const QString& root, int titles)
{
    TestTitleSet set;
    set.audio = { { 0x00, 0x01, 'e', 'n', 0, 0, 0, 0 } };
    set.subtitles = { { 'd', 'e' } };
    set.chains = { { 0, 4999, 0x01, 0x05, 0x09 } };
    set.titles.assign(size_t(titles), { 1 });
    QDir().mkpath(root + "/VIDEO_TS");
    QFile file(root + "/VIDEO_TS/VTS_01_0.IFO");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MakeInfoFile(set));
}

bool WaitForReading(CVideoDVDSrcPage* page)
{
    QSignalSpy read(page, &CVideoDVDSrcPage::DiscRead);
    return !read.isEmpty() || read.wait(10000);
}

} // namespace

TEST(VideoDvdPageTest, ListsTheTitlesAndKeepsTheirMarksAcrossARereading)
{
    QTemporaryDir folder;
    WriteDisc(folder.path() + "/FILM", 3);
    WriteDisc(folder.path() + "/OTHER", 1);
    qputenv("VIDLUME_DRIVES", QStringLiteral("E=optical:%1/FILM,F=optical:%1/OTHER").arg(folder.path()).toUtf8());
    RegisterDevicePages();
    {
        CVideoDVDSrcDev device(nullptr);
        auto* page = static_cast<CVideoDVDSrcPage*>(device.GetPage());
        ASSERT_NE(page, nullptr);
        // The device owns its page; the window only shows it.
        QWidget window;
        page->Create(&window);
        const auto release = qScopeGuard([page] { page->setParent(nullptr); });
        page->OnFirstShow();
        ASSERT_TRUE(WaitForReading(page));
        CMediaListCtrl* list = page->GetMediaList();
        EXPECT_EQ(page->GetDriveBox()->count(), 2);
        ASSERT_EQ(list->GetItemCount(), 3);
        EXPECT_EQ(list->GetItemText(2), "Title 3\nDuration:\t65:09\nAudio:\tEnglish (Dolby Digital, Stereo)\nSubtitles:\tDeutsch");

        list->SetCheck(0, true);
        list->SetCheck(2, true);
        page->OnDocumentEvent(kDeviceArrived, nullptr);
        ASSERT_TRUE(WaitForReading(page));
        ASSERT_EQ(list->GetItemCount(), 3);
        EXPECT_TRUE(list->GetCheck(0) && !list->GetCheck(1) && list->GetCheck(2));
        EXPECT_EQ(device.GetSelectedDuration(), 2 * 3909);

        // Another drive: its disc, with no marks of the other disc's.
        page->GetDriveBox()->setCurrentIndex(1);
        emit page->GetDriveBox()->activated(1);
        ASSERT_TRUE(WaitForReading(page));
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_FALSE(list->GetCheck(0)) << "marks belong to a disc";
        EXPECT_EQ(device.GetSelectedDrive(), "F:");
        list->SetCheck(0, true);

        // A drive before the chosen one goes: the box and the device still mean F:, its title
        // keeps its mark.
        qputenv("VIDLUME_DRIVES", QStringLiteral("F=optical:%1/OTHER").arg(folder.path()).toUtf8());
        page->OnDocumentEvent(kDeviceRemoved, nullptr);
        ASSERT_TRUE(WaitForReading(page));
        EXPECT_EQ(page->GetDriveBox()->currentText(), "F: (OTHER)");
        EXPECT_EQ(device.GetSelectedDrive(), "F:");
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_TRUE(list->GetCheck(0));
        // And back: still F:.
        qputenv("VIDLUME_DRIVES", QStringLiteral("E=optical:%1/FILM,F=optical:%1/OTHER").arg(folder.path()).toUtf8());
        page->OnDocumentEvent(kDeviceArrived, nullptr);
        ASSERT_TRUE(WaitForReading(page));
        EXPECT_EQ(page->GetDriveBox()->currentText(), "F: (OTHER)");
        EXPECT_EQ(device.GetSelectedDrive(), "F:");
        EXPECT_EQ(list->GetItemCount(), 1);
    }
    qunsetenv("VIDLUME_DRIVES");
}

// A drive holding something else than a video DVD says so once, in a line of the page, never
// in a window.
TEST(VideoDvdPageTest, ADriveWithoutAVideoDvdSaysSoInThePage)
{
    QTemporaryDir folder;
    QDir().mkpath(folder.path() + "/PHOTOS/pictures");
    WriteDisc(folder.path() + "/FILM", 1);
    qputenv("VIDLUME_DRIVES", QStringLiteral("E=optical:%1/PHOTOS,F=optical:%1/FILM").arg(folder.path()).toUtf8());
    CRecordingErrorSink sink;
    SetErrorSink(&sink);
    RegisterDevicePages();
    {
        CVideoDVDSrcDev device(nullptr);
        auto* page = static_cast<CVideoDVDSrcPage*>(device.GetPage());
        QWidget window;
        page->Create(&window);
        const auto release = qScopeGuard([page] { page->setParent(nullptr); });
        page->OnFirstShow();
        ASSERT_TRUE(WaitForReading(page));
        EXPECT_EQ(page->GetStatusText(), "E: holds no video DVD.");
        for (int i = 0; i < 3; ++i) {
            page->OnDocumentEvent(kDeviceArrived, nullptr);
            ASSERT_TRUE(WaitForReading(page));
        }
        EXPECT_EQ(page->GetStatusText(), "E: holds no video DVD.");
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();

        page->GetDriveBox()->setCurrentIndex(1);
        emit page->GetDriveBox()->activated(1);
        ASSERT_TRUE(WaitForReading(page));
        EXPECT_EQ(page->GetStatusText(), "");
        EXPECT_EQ(page->GetMediaList()->GetItemCount(), 1);
    }
    SetErrorSink(nullptr);
    qunsetenv("VIDLUME_DRIVES");
}
