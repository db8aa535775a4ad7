// The setup wizard: what it reads from the "Devices" settings, what OK and Cancel leave there,
// and the main window's strips after the wizard has run from the File menu.

#include "app/CMainFrame.h"
#include "app/CQuillmoorDoc.h"
#include "app/CQuillmoorView.h"
#include "app/CSetupWizard.h"
#include "platform/settings/CSettingsStore.h"
#include "res/CStringTable.h"
#include "ui/CMediaListCtrl.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vidlume;

namespace {

// Every test starts and ends with an empty Devices group, so a wizard sees only what the test
// stored and leaves nothing behind for the next test.
class SetupWizardTest : public testing::Test {
protected:
    void SetUp() override { ClearDevices(); }
    void TearDown() override { ClearDevices(); }

    static std::unique_ptr<QSettings> Devices()
    {
        // Each call opens the Devices group below the program's settings root afresh; the tests
        // read and write it through these short-lived handles.
        return CSettingsStore::Open(*CSettingsStore::Resolve(CSettingsStore::RegistryRoot() + "\\Devices"));
    }
    static void ClearDevices()
    {
        auto devices = Devices();
        // An empty key removes every key of the open group; sync writes that at once.
        devices->remove(QString());
        devices->sync();
    }
    // The stored text of a value; null when there is none.
    static QString Stored(const QString& name) { return Devices()->value(name).toString(); }

    static void ClickCheckMark(CMediaListCtrl* list, int row)
    {
        // Clicks the centre of the row's check-mark cell as a mouse would, so the list's own click
        // handling toggles the mark.
        const QRect cell = list->visualRect(list->model()->index(row, list->GetCheckColumn()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // True only when the row count and every row's mark both match expected.
    static bool Marks(CSetupWizard& wizard, const QList<bool>& expected)
    {
        QList<bool> marks;
        for (int row = 0; row < wizard.GetDeviceList()->GetItemCount(); ++row)
            marks << wizard.GetDeviceList()->GetCheck(row);
        return marks == expected;
    }
};

} // namespace

TEST_F(SetupWizardTest, RowsAndVideoSystemComeFromTheSettings)
{
    struct Case {
        QList<std::pair<const char*, const char*>> stored;
        QList<bool> marks;
        bool ntsc;
    };
    // With nothing stored every row is marked and PAL is chosen; "ntsc" in lower case picks NTSC,
    // while an unknown word falls back to PAL. Only a stored "0" clears a mark: "Sony PSP" at "1"
    // stays marked, and rows 1 and 3 are the iPod and the cell phone.
    const Case cases[] = {
        { {}, { true, true, true, true }, false },
        { { { "Video System", "ntsc" } }, { true, true, true, true }, true },
        { { { "Video System", "xyz" } }, { true, true, true, true }, false },
        { { { "Apple iPod", "0" }, { "Cell Phone", "0" }, { "Sony PSP", "1" } }, { true, false, true, false }, false },
    };
    for (const Case& c : cases) {
        ClearDevices();
        for (const auto& [name, value] : c.stored)
            Devices()->setValue(name, value);
        CSetupWizard wizard;
        wizard.show();
        EXPECT_TRUE(Marks(wizard, c.marks)) << c.stored.size();
        EXPECT_EQ(wizard.GetNtscButton()->isChecked(), c.ntsc);
        EXPECT_EQ(wizard.GetPalButton()->isChecked(), !c.ntsc);
    }

    // The rows' texts and pictures, in order; the name placeholder is filled in.
    CSetupWizard wizard;
    wizard.show();
    CMediaListCtrl* list = wizard.GetDeviceList();
    ASSERT_EQ(list->GetItemCount(), CSetupWizard::kRowCount);
    const unsigned texts[] = { 247, 249, 250, 251 };
    for (int row = 0; row < CSetupWizard::kRowCount; ++row) {
        EXPECT_EQ(list->GetItemText(row), CStringTable::LoadString(texts[row]));
        EXPECT_FALSE(list->GetItem(row)->bitmap.IsEmpty()) << row;
    }
    EXPECT_EQ(wizard.windowTitle(), "Setup Wizard");
    const QList<QLabel*> labels = wizard.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    // The first label's text has the program's name filled in.
    EXPECT_TRUE(labels.front()->text().startsWith("Welcome to " + CStringTable::AppName() + ". ")) << labels.front()->text().toStdString();
}

TEST_F(SetupWizardTest, OkWritesEveryRowAndTheVideoSystemCancelWritesNothing)
{
    // ValueName gives each row's settings name, in row order.
    const QStringList names = { "Sony PSP", "Apple iPod", "Apple iPhone", "Cell Phone" };
    for (int row = 0; row < CSetupWizard::kRowCount; ++row)
        ASSERT_EQ(CSetupWizard::ValueName(row), names[row]);

    // "2" and "1" are the object names of Cancel and OK. The same edits, iPod unmarked and NTSC
    // chosen, are made twice, Cancel first, so the stored values below come from the OK pass
    // alone.
    for (const char* button : { "2", "1" }) {
        SCOPED_TRACE(button);
        CSetupWizard wizard;
        wizard.show();
        ClickCheckMark(wizard.GetDeviceList(), 1);
        ASSERT_TRUE(Marks(wizard, { true, false, true, true }));
        QTest::mouseClick(wizard.GetNtscButton(), Qt::LeftButton);
        ASSERT_TRUE(wizard.GetNtscButton()->isChecked());
        wizard.findChild<QPushButton*>(button)->click();
        EXPECT_FALSE(wizard.isVisible());
    }
    EXPECT_EQ(Stored("Sony PSP"), "1");
    EXPECT_EQ(Stored("Apple iPod"), "0");
    EXPECT_EQ(Stored("Apple iPhone"), "1");
    EXPECT_EQ(Stored("Cell Phone"), "1");
    // The video system is stored in capitals, whatever case it was read in.
    EXPECT_EQ(Stored("Video System"), "NTSC");
    // Four rows plus the video system: OK writes every row, unchanged marks included, as "1" or
    // "0".
    EXPECT_EQ(Devices()->childKeys().size(), 5) << Devices()->childKeys().join(", ").toStdString();

    // The next run shows what was stored; PAL and OK write it back with the marks as they are.
    CSetupWizard again;
    again.show();
    // The marks and NTSC come back from what the last OK stored.
    EXPECT_TRUE(Marks(again, { true, false, true, true }));
    EXPECT_TRUE(again.GetNtscButton()->isChecked());
    QTest::mouseClick(again.GetPalButton(), Qt::LeftButton);
    again.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(Stored("Video System"), "PAL");
    EXPECT_EQ(Stored("Apple iPod"), "0");

    // Cancel after other changes leaves them all as they were.
    CSetupWizard cancelled;
    cancelled.show();
    ClickCheckMark(cancelled.GetDeviceList(), 0);
    ClickCheckMark(cancelled.GetDeviceList(), 1);
    QTest::mouseClick(cancelled.GetNtscButton(), Qt::LeftButton);
    cancelled.findChild<QPushButton*>("2")->click();
    EXPECT_EQ(Stored("Sony PSP"), "1");
    EXPECT_EQ(Stored("Apple iPod"), "0");
    EXPECT_EQ(Stored("Video System"), "PAL");
}

// "Setup Wizard...." in the File menu; after OK the target strip follows the answers.
TEST_F(SetupWizardTest, TheTargetStripFollowsTheWizardFromTheFileMenu)
{
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.resize(1024, 720);
    frame.show();
    // The wizard's command is found in the first menu by the command id each action carries in its
    // data.
    QAction* command = nullptr;
    for (QAction* item : frame.menuBar()->actions().front()->menu()->actions())
        if (item->data().toInt() == 32790)
            command = item;
    ASSERT_NE(command, nullptr);

    // The labels of the view's target strip, read anew on every call.
    const auto targets = [&frame] {
        QStringList labels;
        const CDeviceTabHandler& strip = frame.GetView()->GetTargetStrip();
        for (int i = 0; i < strip.GetTabCount(); ++i)
            labels << strip.GetTab(i).label;
        return labels;
    };
    // trigger() does not return until the modal wizard closes; the zero-time timer fires inside
    // that modal loop, finds the wizard as the active modal widget and lets answer close it.
    // answered records that a wizard was found and answered.
    const auto runWizard = [&](const std::function<void(CSetupWizard*)>& answer) {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* wizard = qobject_cast<CSetupWizard*>(QApplication::activeModalWidget());
            if (!wizard)
                return;
            answer(wizard);
            answered = true;
        });
        command->trigger();
        EXPECT_TRUE(answered);
    };
    const QStringList before = targets();
    ASSERT_TRUE(before.contains("Apple iPod"));
    ASSERT_TRUE(before.contains("Apple iPhone"));

    // Cancel changes nothing; OK with the iPod unmarked takes its tab away, and only that one.
    for (const char* button : { "2", "1" }) {
        runWizard([button](CSetupWizard* wizard) {
            ClickCheckMark(wizard->GetDeviceList(), 1);
            wizard->findChild<QPushButton*>(button)->click();
        });
        // Cancel ("2") leaves the iPod tab; OK ("1") with the same click takes it away.
        EXPECT_EQ(targets().contains("Apple iPod"), qstrcmp(button, "2") == 0);
    }
    QStringList expected = before;
    expected.removeAll("Apple iPod");
    // Every other tab keeps its place, so only the iPod's tab went.
    EXPECT_EQ(targets(), expected) << targets().join(", ").toStdString();

    // Marked again, it is back in its place.
    runWizard([](CSetupWizard* wizard) {
        ClickCheckMark(wizard->GetDeviceList(), 1);
        wizard->findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(targets(), before) << targets().join(", ").toStdString();
}
