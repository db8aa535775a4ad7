// The format settings dialog driven on screen against the real handlers: what its boxes offer and
// show, what OK writes into the current settings, and what Cancel leaves behind.

#include "conversion/CAudioFileTargetHandler.h"
#include "conversion/CMPEG4TargetHandler.h"
#include "conversion/CWMVTargetHandler.h"
#include "res/CStringTable.h"
#include "ui/CFormatDlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <tuple>

using namespace vidlume;

namespace {

// Each id is looked up as a child object name by Control, so every id here must name a child
// widget of the dialog; the first test fails its ASSERT on any id the dialog does not create.
const int kValueControls[] = { 1061, 1063, 1060, 1062, 1064, 1069, 1067 };

// Finds a dialog child whose object name is the decimal id, as type T (a combo box unless given).
// It returns null when no child of that type has that name, and some callers dereference the
// result at once.
template <class T = QComboBox>
T* Control(CFormatDlg& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

// Returns the texts of every entry in order, so a whole list of choices can be compared in one
// EXPECT.
QStringList Entries(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Picks the entry with exactly this text, as a user would.
void Choose(CFormatDlg& dialog, int id, const QString& text)
{
    // A failed ASSERT in this helper ends only the helper, so the calling test goes on and may
    // report follow-on failures.
    QComboBox* box = Control(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    // findText returns -1 when no entry matches exactly, for example "30" where the list holds
    // "30.00".
    const int index = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << id << " has no entry " << text.toStdString();
    // Setting the index emits the box's change signals just as a user's pick does, so the dialog's
    // own handlers run.
    box->setCurrentIndex(index);
}

// The tests pass 1 for the button that accepts the dialog and 2 for the one that rejects it, as
// the result() checks after each click show.
void Click(CFormatDlg& dialog, int id)
{
    QPushButton* button = Control<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr);
    button->click();
}

// Ties the compared fields into a tuple, so one EXPECT_EQ compares them field by field. Any field
// not listed here is never compared.
auto Tie(const CVideoSettings& v)
{
    return std::tie(v.codec, v.resizeMode, v.width, v.height, v.frameRate, v.bitRate);
}
auto Tie(const CAudioSettings& a)
{
    return std::tie(a.codec, a.sampleRate, a.bitRate);
}

// Turns a handler type into a plain function, so the case table can hold it in a std::function.
template <class H>
std::unique_ptr<CTargetHandler> Make()
{
    return std::make_unique<H>();
}

// The entry the boxes show where a setting holds 0, meaning the value is taken from the source:
// frame rate 0 and sample rate 0 both select it.
const QString kSource = QStringLiteral("Source");

} // namespace

// For each handler and profile this checks which value controls are enabled, the audio bit rates
// offered where given, and that the profile box has one entry per profile with the chosen one
// selected.
TEST(FormatDlgTest, ControlsAreEnabledForWhatTheHandlerOffers)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CTargetHandler>()> make;
        int profile;
        std::set<int> enabled;
        QStringList audioBitrates; // empty: not checked
    };
    const Case cases[] = {
        { "MPEG-4", Make<CMPEG4TargetHandler>, 0, { 1061, 1063, 1060, 1062, 1069, 1067 }, {} },
        { "Windows Media", Make<CWMVTargetHandler>, 1, { 1063, 1060, 1062, 1069 }, { kSource } },
        { "Wave", Make<CWaveTargetHandler>, 0, { 1069 }, { kSource } },
        { "MP3", Make<CLAMETargetHandler>, 1, { 1069 }, { kSource } },
        { "MPEG-4 audio", Make<CM4ATargetHandler>, 0, { 1069, 1067 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CTargetHandler> handler = c.make();
        // The profile is chosen before the dialog is built, because the dialog reads the handler's
        // current settings when it is constructed.
        handler->SelectProfile(c.profile);
        CFormatDlg dialog(handler.get());
        dialog.show();
        for (int id : kValueControls) {
            QWidget* control = Control<QWidget>(dialog, id);
            ASSERT_NE(control, nullptr) << id;
            // A std::set's count is 0 or 1, so each control must be enabled exactly when its id is
            // in the case's set, and disabled otherwise.
            EXPECT_EQ(control->isEnabled(), c.enabled.count(id) == 1) << id;
        }
        if (!c.audioBitrates.isEmpty()) {
            EXPECT_EQ(Entries(Control(dialog, 1067)), c.audioBitrates);
        }
        EXPECT_EQ(Control(dialog, 1018)->currentIndex(), c.profile);
        EXPECT_EQ(Control(dialog, 1018)->count(), handler->GetProfileCount());
    }
}

// Each case changes one setting on a fresh MPEG-4 handler, then reads which entry the dialog's box
// shows for it.
TEST(FormatDlgTest, BoxesSelectTheCurrentValues)
{
    struct Case {
        const char* name;
        std::function<void(CTargetHandler&)> set;
        int box;
        QString selected; // empty: no selection
    };
    // Frame rates are held in hundredths: 3000 shows as "30.00", 2400 as "24.00", and -2997 as
    // "29.97".
    const Case cases[] = {
        { "30 frames per second", [](CTargetHandler& h) { h.m_video.frameRate = 3000; }, 1060, "30.00" },
        { "24 frames per second", [](CTargetHandler& h) { h.m_video.frameRate = 2400; }, 1060, "24.00" },
        { "NTSC rate", [](CTargetHandler& h) { h.m_video.frameRate = -2997; }, 1060, "29.97" },
        { "source frame rate", [](CTargetHandler& h) { h.m_video.frameRate = 0; }, 1060, kSource },
        { "iPad size is not in the list", [](CTargetHandler& h) { h.SelectProfile(2); }, 1063, "" },
        { "iPhone size", [](CTargetHandler& h) { h.SelectProfile(1); }, 1063, "480 x 360" },
        { "10 kbit/s is not taken for 1024", [](CTargetHandler& h) { h.m_audio.bitRate = 10; }, 1067, "10" },
        { "source sample rate", [](CTargetHandler& h) { h.m_audio.sampleRate = 0; }, 1069, kSource },
        { "second video codec", [](CTargetHandler& h) { h.m_video.codec = CLSID_MPEG4Encoder; }, 1061, CStringTable::Text(10008) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMPEG4TargetHandler handler;
        c.set(handler);
        CFormatDlg dialog(&handler);
        dialog.show();
        QComboBox* box = Control(dialog, c.box);
        // A box with no selection has index -1 and an empty current text, so an empty expected
        // text checks both.
        EXPECT_EQ(box->currentIndex() >= 0, !c.selected.isEmpty());
        EXPECT_EQ(box->currentText(), c.selected);
    }

    // The frame rate list and the bit rate spin box's range of 192 to 30000, with 600 shown for
    // profile 0.
    CMPEG4TargetHandler handler;
    CFormatDlg dialog(&handler);
    EXPECT_EQ(Entries(Control(dialog, 1060)), QStringList({ kSource, "24.00", "25.00", "29.97", "30.00" }));
    EXPECT_EQ(Control<QSpinBox>(dialog, 1062)->minimum(), 192);
    EXPECT_EQ(Control<QSpinBox>(dialog, 1062)->maximum(), 30000);
    EXPECT_EQ(Control<QSpinBox>(dialog, 1062)->value(), 600);
}

TEST(FormatDlgTest, OkWithoutEditsKeepsTheProfile)
{
    // The iPad's 1024 x 768 is in no list: the box has no selection and must not overwrite it.
    for (int profile : { 0, 2 }) {
        // Profile 0's size is in the resolution list and profile 2's is not, so both paths through
        // OK are covered.
        SCOPED_TRACE(profile);
        CMPEG4TargetHandler handler;
        handler.SelectProfile(profile);
        CFormatDlg dialog(&handler);
        dialog.show();
        Click(dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // After OK with no edits, the settings must still equal the profile's stored values field
        // for field.
        EXPECT_EQ(Tie(handler.m_video), Tie(handler.GetProfile(profile).m_video));
        EXPECT_EQ(Tie(handler.m_audio), Tie(handler.GetProfile(profile).m_audio));
    }
    // Without video the bit rate box is off, and its minimum must not land in the settings.
    CWaveTargetHandler wave;
    // A handler without video, whose disabled bit rate box must leave the video settings as the
    // profile has them.
    CFormatDlg dialog(&wave);
    dialog.show();
    Click(dialog, 1);
    EXPECT_EQ(Tie(wave.m_video), Tie(wave.GetProfile(0).m_video));
}

// One set of choices is made in every box, then OK; only the resolution and the resize mode held
// before differ between cases.
TEST(FormatDlgTest, OkWritesTheChosenValues)
{
    struct Case {
        const char* name;
        QString resolution;
        int resizeModeBefore, resizeMode, width, height;
    };
    const Case cases[] = {
        { "a fixed size", "1280 x 720", 2, 1, 1280, 720 },
        { "the source's size keeps the mode", kSource, 2, 2, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMPEG4TargetHandler handler;
        handler.m_video.resizeMode = c.resizeModeBefore;
        CFormatDlg dialog(&handler);
        dialog.show();
        Choose(dialog, 1063, c.resolution);
        Choose(dialog, 1061, CStringTable::Text(10008));
        Choose(dialog, 1060, "29.97");
        Choose(dialog, 1069, "48000");
        Choose(dialog, 1067, "192");
        Control<QSpinBox>(dialog, 1062)->setValue(5000);
        Click(dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Choosing "29.97" stores -2997. A fixed size stores resize mode 1 with its width and
        // height; Source stores 0 x 0 and leaves mode 2 as it was.
        const CVideoSettings video { CLSID_MPEG4Encoder, c.resizeMode, c.width, c.height, -2997, 5000 };
        const CAudioSettings audio { CLSID_AACEncoder, 48000, 192 };
        EXPECT_EQ(Tie(handler.m_video), Tie(video));
        EXPECT_EQ(Tie(handler.m_audio), Tie(audio));
        // Editing values in the boxes does not switch the handler to another profile.
        EXPECT_EQ(handler.GetCurrentProfileIndex(), 0);
    }
}

TEST(FormatDlgTest, TypedBitrateIsTakenWithinTheRange)
{
    struct Case {
        const char* typed;
        int bitRate;
    };
    // "50" is below the spin box's minimum of 192, so the value taken is 192.
    const Case cases[] = { { "2500", 2500 }, { "50", 192 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CMPEG4TargetHandler handler;
        CFormatDlg dialog(&handler);
        dialog.show();
        QSpinBox* spin = Control<QSpinBox>(dialog, 1062);
        // Focus and a full selection make the typed digits replace the 600 shown, not add to it.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, c.typed);
        // Enter while still typing: the default button takes the text as it stands.
        QTest::keyClick(spin, Qt::Key_Return);
        // Return reaches the default button, which accepts the dialog.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(handler.m_video.bitRate, c.bitRate);
    }
}

TEST(FormatDlgTest, AnotherBaseProfileIsSelectedAtOnceAndSurvivesCancel)
{
    CMPEG4TargetHandler handler;
    CFormatDlg dialog(&handler);
    dialog.show();
    Choose(dialog, 1061, CStringTable::Text(10008));
    Choose(dialog, 1063, "640 x 480");

    // Changing the profile box switches the handler at once, before OK or Cancel is pressed.
    Control(dialog, 1018)->setCurrentIndex(2);
    EXPECT_EQ(handler.GetCurrentProfileIndex(), 2);
    // The values come from the new profile; the codec choice made before goes back to its codec.
    EXPECT_EQ(Control(dialog, 1061)->currentIndex(), 0);
    // Profile 2's size is in no list, so the resolution box shows no selection.
    EXPECT_EQ(Control(dialog, 1063)->currentIndex(), -1);
    // The bit rate spin box now shows profile 2's value of 2000.
    EXPECT_EQ(Control<QSpinBox>(dialog, 1062)->value(), 2000);

    Choose(dialog, 1067, "64");
    Control<QSpinBox>(dialog, 1062)->setValue(900);
    // Cancel throws away the edits made after the switch, but the handler stays on profile 2 with
    // that profile's values, not profile 0's.
    Click(dialog, 2);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(handler.GetCurrentProfileIndex(), 2);
    EXPECT_EQ(Tie(handler.m_video), Tie(handler.GetProfile(2).m_video));
    EXPECT_EQ(Tie(handler.m_audio), Tie(handler.GetProfile(2).m_audio));
}
