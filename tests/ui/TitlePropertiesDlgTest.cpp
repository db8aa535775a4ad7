// The DVD title's properties dialog on the DVD fixture: its boxes, the preview that plays and
// the start and stop it sets into the title.

#include "components/ComponentGroups.h"
#include "devices/CVideoDVDSrcDev.h"
#include "tests/components/Fixtures.h"
#include "ui/CPreviewPlayer.h"
#include "ui/CSelectionSlider.h"
#include "ui/CTitlePropertiesDlg.h"
#include "ui/CVideoPreview.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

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
