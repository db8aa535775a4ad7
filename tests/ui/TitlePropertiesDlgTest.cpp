// The DVD title's properties dialog on the DVD fixture: its boxes, the preview that plays and
// the start and stop it sets into the title.

#include "components/ComponentGroups.h"
#include "devices/CVideoDVDSrcDev.h"
#include "tests/components/Fixtures.h"
#include "ui/CPreviewPlayer.h"
#include "ui/CSelectionSlider.h"
#include "ui/CTitlePropertiesDlg.h"
#include "ui/CVideoPreview.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CVideoDVDSrcPage.h"
#include "ui/DevicePages.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vidlume;

namespace {

constexpr REFERENCE_TIME kSecond = 10'000'000;

// Waits until the player's position passes the time (the preview plays on the clock).
bool WaitForPosition(CPreviewPlayer* player, REFERENCE_TIME time)
{
    for (int i = 0; i < 500; ++i) {
        if (player->GetPosition() >= time)
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace

TEST(TitlePropertiesDlgTest, ChoosesStreamsAndSetsStartAndStopWhilePreviewing)
{
    RegisterComponents();
    qputenv("VIDLUME_DRIVES", ("E=optical:" + test::FixturePath("dvd")).c_str());
    CVideoDVDSrcDev device(nullptr);
    ASSERT_TRUE(device.ReadDisc());
    CTitleInfo* title = device.GetTitle(0);
    ASSERT_NE(title, nullptr);
    {
        CTitlePropertiesDlg dialog(&device, title);
        ASSERT_TRUE(dialog.HasPreview());
        dialog.show();
        EXPECT_EQ(dialog.GetAudioBox()->count(), 2);
        EXPECT_EQ(dialog.GetAudioBox()->currentText(), "English (Dolby Digital, Stereo)");
        EXPECT_EQ(dialog.GetSubtitleBox()->count(), 2) << "the set's one subtitle stream, and none";
        EXPECT_EQ(dialog.GetSubtitleBox()->currentText(), "English");

        // The picture shows before playing; Play plays on the clock and toggles to Stop.
        CPreviewPlayer* player = dialog.GetPlayer();
        QSignalSpy frames(player, &CPreviewPlayer::FrameShown);
        ASSERT_TRUE(!frames.isEmpty() || frames.wait(10000));
        EXPECT_EQ(player->GetDuration() / (kSecond / 10), 40);
        dialog.GetPlayButton()->click();
        EXPECT_EQ(dialog.GetPlayButton()->text(), "Stop");
        ASSERT_TRUE(WaitForPosition(player, kSecond / 2));
        dialog.GetPlayButton()->click();
        EXPECT_EQ(dialog.GetPlayButton()->text(), "Play");

        // Start at a tenth, stop at six tenths, as the slider takes them.
        dialog.OnSliderMoved(100);
        QTest::qWait(200);
        dialog.OnSetStart();
        dialog.OnSliderMoved(600);
        QTest::qWait(200);
        dialog.OnSetStop();
        EXPECT_NEAR(double(title->m_startPosition) / kSecond, 0.4, 0.05);
        EXPECT_NEAR(double(title->m_stopPosition) / kSecond, 2.4, 0.05);
        EXPECT_NEAR(dialog.GetSlider()->GetSelectionStart(), 100, 10);
        EXPECT_NEAR(dialog.GetSlider()->GetSelectionEnd(), 600, 10);

        // Another sound and no subtitles go into the title and build the preview anew.
        dialog.GetSubtitleBox()->setCurrentIndex(1);
        emit dialog.GetSubtitleBox()->activated(1);
        dialog.GetAudioBox()->setCurrentIndex(1);
        emit dialog.GetAudioBox()->activated(1);
        EXPECT_EQ(title->m_subtitleStream, -1);
        EXPECT_EQ(title->m_audioStream, 1);
        EXPECT_TRUE(dialog.HasPreview());
        EXPECT_EQ(dialog.GetPlayButton()->text(), "Play");
    }
    // Opened again, the dialog shows what was chosen.
    CTitlePropertiesDlg again(&device, title);
    EXPECT_EQ(again.GetSubtitleBox()->currentIndex(), 1);
    EXPECT_EQ(again.GetAudioBox()->currentIndex(), 1);
    EXPECT_NEAR(again.GetSlider()->GetSelectionStart(), 100, 10);
    qunsetenv("VIDLUME_DRIVES");
}

// The dialog edits a title while drives come and go: no reading of the disc frees the title under
// it (a reading under way when it opened, and a device event while it is open), the choices
// reach the device's title on OK, and they stay when the disc is read again afterwards.
TEST(TitlePropertiesDlgTest, DeviceEventsWhileOpenLeaveTheTitleAlone)
{
    RegisterComponents();
    RegisterDevicePages();
    qputenv("VIDLUME_DRIVES", ("E=optical:" + test::FixturePath("dvd")).c_str());
    {
        CVideoDVDSrcDev device(nullptr);
        auto* page = static_cast<CVideoDVDSrcPage*>(device.GetPage());
        QWidget window;
        page->Create(&window);
        const auto release = qScopeGuard([page] { page->setParent(nullptr); });
        QSignalSpy read(page, &CVideoDVDSrcPage::DiscRead);
        page->OnFirstShow();
        ASSERT_TRUE(read.wait(10000));
        CMediaListCtrl* list = page->GetMediaList();
        ASSERT_EQ(list->GetItemCount(), 3);
        list->selectionModel()->select(list->model()->index(0, list->GetTextColumn()), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list->SetCheck(0, true);

        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = window.findChild<CTitlePropertiesDlg*>();
            ASSERT_NE(dialog, nullptr);
            // A stick comes while the dialog is open; whatever the page does meanwhile, the
            // dialog's title stays.
            page->OnDocumentEvent(kDeviceArrived, nullptr);
            QTest::qWait(500);
            dialog->OnSliderMoved(500);
            QTest::qWait(300);
            dialog->OnSetStart();
            dialog->GetAudioBox()->setCurrentIndex(1);
            emit dialog->GetAudioBox()->activated(1);
            acted = true;
            dialog->accept();
        });
        page->OnDocumentEvent(kDeviceArrived, nullptr); // still reading when the dialog opens
        page->ShowSelectedTitleProperties();
        EXPECT_TRUE(acted);
        EXPECT_FALSE(page->IsEditing());
        // The disc is read again after the dialog; it is the same disc, so the choices stay.
        ASSERT_TRUE(!read.isEmpty() || read.wait(10000));
        read.clear();
        if (page->IsReading()) {
            ASSERT_TRUE(read.wait(10000));
        }
        const CTitleInfo* title = device.GetTitle(0);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->m_audioStream, 1);
        EXPECT_NEAR(double(title->m_startPosition) / kSecond, 2.0, 0.1);
        EXPECT_TRUE(list->GetCheck(0));
        EXPECT_TRUE(list->GetItemText(0).contains("(0:02.0 - end)")) << list->GetItemText(0).toStdString();
    }
    qunsetenv("VIDLUME_DRIVES");
}

// Start and stop refuse to cross each other, show where they are, and Clear forgets them.
TEST(TitlePropertiesDlgTest, StartAndStopNeverCross)
{
    RegisterComponents();
    qputenv("VIDLUME_DRIVES", ("E=optical:" + test::FixturePath("dvd")).c_str());
    CVideoDVDSrcDev device(nullptr);
    ASSERT_TRUE(device.ReadDisc());
    CTitleInfo title = *device.GetTitle(0);
    {
        CTitlePropertiesDlg dialog(&device, &title);
        ASSERT_TRUE(dialog.HasPreview());
        dialog.show();
        EXPECT_EQ(dialog.GetStartText()->text(), "-");
        dialog.OnSliderMoved(500);
        QTest::qWait(200);
        dialog.OnSetStop();
        EXPECT_NEAR(double(title.m_stopPosition) / kSecond, 2.0, 0.1);
        EXPECT_EQ(dialog.GetStopText()->text(), CVideoDVDSrcDev::FormatPosition(title.m_stopPosition));

        // A start at or after the stop is refused, with the reason in the dialog.
        dialog.OnSliderMoved(750);
        QTest::qWait(200);
        dialog.OnSetStart();
        EXPECT_EQ(title.m_startPosition, -1);
        EXPECT_TRUE(dialog.GetMessage()->text().contains("before the stop")) << dialog.GetMessage()->text().toStdString();
        dialog.OnSliderMoved(250);
        QTest::qWait(200);
        dialog.OnSetStart();
        EXPECT_NEAR(double(title.m_startPosition) / kSecond, 1.0, 0.1);
        EXPECT_TRUE(dialog.GetMessage()->text().isEmpty());
        // A stop at or before the start likewise.
        dialog.OnSliderMoved(100);
        QTest::qWait(200);
        const int64_t stop = title.m_stopPosition;
        dialog.OnSetStop();
        EXPECT_EQ(title.m_stopPosition, stop);
        EXPECT_TRUE(dialog.GetMessage()->text().contains("after the start"));

        dialog.OnClear();
        EXPECT_EQ(title.m_startPosition, -1);
        EXPECT_EQ(title.m_stopPosition, -1);
        EXPECT_EQ(dialog.GetStopText()->text(), "-");
    }
    qunsetenv("VIDLUME_DRIVES");
}

// The preview follows the slider: after a quick drag the picture is the one at the slider, and
// that is the point "Set stop frame" takes. A subtitle that began before the point shows in it.
TEST(TitlePropertiesDlgTest, ThePictureFollowsAQuickDragWithItsSubtitle)
{
    RegisterComponents();
    qputenv("VIDLUME_DRIVES", ("E=optical:" + test::FixturePath("dvd")).c_str());
    CVideoDVDSrcDev device(nullptr);
    ASSERT_TRUE(device.ReadDisc());
    CTitleInfo title = *device.GetTitle(0);
    {
        CTitlePropertiesDlg dialog(&device, &title);
        ASSERT_TRUE(dialog.HasPreview());
        dialog.show();
        CPreviewPlayer* player = dialog.GetPlayer();
        QSignalSpy frames(player, &CPreviewPlayer::FrameShown);
        ASSERT_TRUE(!frames.isEmpty() || frames.wait(10000));
        frames.clear();
        // A drag faster than any picture can follow, then the release at 3/4 (3 s, where the
        // subtitle - shown from 0.5 s to 3.5 s - is on the screen).
        for (int value = 40; value <= 750; value += 40)
            dialog.OnSliderMoved(value);
        dialog.GetSlider()->setValue(750);
        dialog.OnSliderReleased();
        qint64 shown = -1;
        for (int i = 0; i < 100 && (shown < 0 || std::abs(shown - 3 * kSecond) > kSecond / 5); ++i) {
            if (frames.isEmpty() && !frames.wait(200))
                continue;
            shown = frames.takeLast().at(1).toLongLong();
            frames.clear();
        }
        EXPECT_NEAR(double(shown) / kSecond, 3.0, 0.2);
        dialog.OnSetStop();
        EXPECT_NEAR(double(title.m_stopPosition) / kSecond, double(shown) / kSecond, 0.2);

        // The subtitle box (lower middle of the picture) is yellow.
        const QImage picture = player->CurrentFrame();
        ASSERT_FALSE(picture.isNull());
        const QColor box = picture.pixelColor(picture.width() / 2, picture.height() * 224 / 288);
        EXPECT_TRUE(box.red() > 170 && box.green() > 170 && box.blue() < 110) << box.name().toStdString();
    }
    qunsetenv("VIDLUME_DRIVES");
}
