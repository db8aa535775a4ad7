// The real main window, driven as a user drives it: files marked on the computer source page,
// "Transfer" pressed, the queue run by the view's timer, the results listed on the target page.

#include "app/CMainFrame.h"
#include "app/CQuillmoorDoc.h"
#include "app/CQuillmoorView.h"
#include "components/ComponentGroups.h"
#include "devices/CBurnerDevice.h"
#include "devices/CComputerSrcDev.h"
#include "conversion/CTargetHandler.h"
#include "devices/CComputerTgtDev.h"
#include "devices/CNetbookTgtDev.h"
#include "devices/CVideoDVDSrcDev.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/settings/CSettingsStore.h"
#include "res/CStringTable.h"
#include "tests/app/RecordingErrorSink.h"
#include "tests/disc/CFakeBurnEngine.h"
#include "tests/components/Fixtures.h"
#include "ui/CComputerSrcPage.h"
#include "ui/CComputerTgtPage.h"
#include "ui/CFlatButton.h"
#include "ui/CFolderCombo.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CNetbookTgtPage.h"
#include "ui/CShellFolder.h"

#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace vidlume;
using namespace vidlume::test;

namespace {

// Clicks the centre of the row's cell in the check column through the viewport, as a user would.
// The list's own click handling then toggles the mark; no setter is called.
void ClickCheckMark(CMediaListCtrl* list, int row)
{
    const QRect cell = list->visualRect(list->model()->index(row, list->GetCheckColumn()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

TEST(MainWindowTest, MarkedFilesGoThroughTheQueueIntoTheTargetFolder)
{
    // The components are registered before the document is built; the sink then collects every
    // reported error so the end of the test can require that there were none.
    RegisterComponents();
    CRecordingErrorSink sink;
    SetErrorSink(&sink);

    const QString source = QString::fromStdString(ScratchFolder());
    // The same sound in two containers. Both become MP3 files with the base name "tone", so the
    // second output is expected as "tone (2).mp3".
    for (const char* name : { "tone.wav", "tone.m4a" })
        ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath(name)), source + "/" + name));

    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.resize(1280, 800);
    frame.show();
    CQuillmoorView* view = frame.GetView();
    auto* sourcePage = static_cast<CComputerSrcPage*>(document.FindDeviceById(DEVICE_ComputerSource)->GetPage());
    auto* targetPage = static_cast<CComputerTgtPage*>(document.FindDeviceById(DEVICE_ComputerTarget)->GetPage());
    ASSERT_TRUE(sourcePage->isVisible());
    ASSERT_TRUE(targetPage->isVisible());
    const QString targetFolder = targetPage->GetFolderPath();
    ASSERT_FALSE(targetFolder.isEmpty());

    // MP3, the last format, with its first profile.
    QComboBox* formats = targetPage->GetFormatBox();
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to make the
    // page react as it does to a user's pick.
    ASSERT_EQ(formats->count(), 5);
    formats->setCurrentIndex(4);
    emit formats->activated(4);
    EXPECT_EQ(targetPage->GetProfileBox()->currentIndex(), 0);

    CMediaListCtrl* list = sourcePage->GetMediaList();
    // The source list is filled straight from the scratch folder, without browsing to it.
    const CNameSpaceItem folder = CShellFolder::FromPath(source);
    list->FillFromFolder(&folder.GetList());
    ASSERT_EQ(list->GetItemCount(), 2);
    ClickCheckMark(list, 0);
    ClickCheckMark(list, 1);
    ASSERT_TRUE(list->GetCheck(0) && list->GetCheck(1));

    CFlatButton* transfer = view->GetTransferButton();
    ASSERT_TRUE(transfer->isEnabled());
    QTest::mouseClick(transfer, Qt::LeftButton);
    // One task is queued per marked file.
    EXPECT_EQ(document.GetQueue().size(), 2u);
    EXPECT_FALSE(list->GetCheck(0) || list->GetCheck(1)) << "marks are cleared once the tasks exist";

    // The view's timer drives the queue; step it until the queue is idle again.
    const QString running = CStringTable::LoadString(218).section(QStringLiteral("%d"), 1).section(QStringLiteral("%s"), 0, 0);
    bool sawProgress = false;
    QElapsedTimer clock;
    clock.start();
    // Each pass calls the view's timer handler by hand and then waits 10 ms for events. The loop
    // stops once both the document and the panel are idle, or after 120000 ms.
    do {
        view->OnTimer();
        QTest::qWait(10);
        // Progress counts only while the panel is busy and its status holds that fragment.
        if (!view->GetPanel().IsIdle() && view->GetPanel().GetStatus().contains(running))
            sawProgress = true;
    } while ((document.IsBusy() || !view->GetPanel().IsIdle()) && clock.elapsed() < 120000);
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(view->GetPanel().IsIdle());
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();

    // The finished tasks made the target page list its folder again.
    QStringList listed;
    CMediaListCtrl* targetList = targetPage->GetMediaList();
    for (int row = 0; row < targetList->GetItemCount(); ++row)
        listed << QFileInfo(targetList->GetItemPath(row)).fileName();
    // Both outputs must be listed, which shows that the second one got its " (2)" name and that
    // the target page relisted its folder.
    EXPECT_TRUE(listed.contains("tone.mp3")) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains("tone (2).mp3")) << listed.join(", ").toStdString();
    SetErrorSink(nullptr);
}

TEST(MainWindowTest, MenusShowTheNameAndHideTheCommandsNotOffered)
{
    // No drive at all, so no burner drive either.
    qputenv("VIDLUME_DRIVES", "");
    // The guard unsets the drive table on every exit, a failed ASSERT included.
    auto restore = qScopeGuard([] { qunsetenv("VIDLUME_DRIVES"); });
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    QStringList menus;
    // Each menu becomes its item texts joined by "|", with "-" standing for a separator, so each
    // whole menu is compared as one string.
    for (QAction* popup : frame.menuBar()->actions()) {
        QStringList items;
        for (QAction* item : popup->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
        menus << items.join('|');
    }
    const QString about = CStringTable::MenuText(128, 57664).replace(QStringLiteral("§APPNAME§"), CStringTable::AppName());
    ASSERT_EQ(menus.size(), 3);
    // In the second menu the two separators are adjacent here; the disc tools go between them when
    // there is a burner, as the lists in the next test show.
    EXPECT_EQ(menus[0], QStringList({ CStringTable::MenuText(128, 32790), "-", CStringTable::MenuText(128, 57665) }).join('|'));
    EXPECT_EQ(menus[1], QStringList({ CStringTable::MenuText(128, 32772), "-", "-", CStringTable::MenuText(128, 32789), CStringTable::MenuText(128, 32777) }).join('|'));
    EXPECT_TRUE(menus[2].endsWith(about)) << menus[2].toStdString();
    EXPECT_FALSE(menus.join(' ').contains(QStringLiteral("§APPNAME§")));
    EXPECT_GE(frame.minimumWidth(), 800);
    EXPECT_GE(frame.minimumHeight(), 560);

    // "Turn Off Computer when Finished..." is offered only while a task runs.
    RegisterComponents();
    QMenu* extras = frame.menuBar()->actions()[1]->menu();
    QAction* powerOff = extras->actions().back();
    // The last action of the second menu is the one whose data is 32777.
    ASSERT_EQ(powerOff->data().toInt(), 32777);
    // The menu is never opened, so aboutToShow is emitted by hand; the enabled states are settled
    // at that moment.
    emit extras->aboutToShow();
    EXPECT_FALSE(powerOff->isEnabled());

    // "Open Video Editor..." only while there is an editor to open.
    QAction* editor = extras->actions().front();
    ASSERT_EQ(editor->data().toInt(), 32772);
    const QByteArray path = qgetenv("PATH");
    // The guard puts PATH back even if an ASSERT below ends the test early.
    const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
    const QString tools = QString::fromStdString(ScratchFolder());
    // PATH now holds only an empty scratch folder, so no editor can be found.
    qputenv("PATH", tools.toUtf8());
    emit extras->aboutToShow();
    EXPECT_FALSE(editor->isEnabled());
    // An executable stub named trimwell on that PATH is enough for the editor command to be
    // enabled at the next aboutToShow.
    QFile trimwell(tools + "/trimwell");
    ASSERT_TRUE(trimwell.open(QIODevice::WriteOnly));
    trimwell.write("#!/bin/sh\n");
    trimwell.close();
    trimwell.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    emit extras->aboutToShow();
    EXPECT_TRUE(editor->isEnabled());
    // PATH is put back here, before the transfer below is queued.
    qputenv("PATH", path);

    const QString folder = QString::fromStdString(ScratchFolder());
    QStringList files { QString::fromStdString(FixturePath("hd.mp4")) };
    auto* target = static_cast<CComputerTgtDev*>(document.FindDeviceById(DEVICE_ComputerTarget));
    // The output goes to a scratch folder.
    static_cast<CComputerTgtPage*>(target->GetPage())->SetFolderPath(folder);
    document.QueueTransfer(static_cast<CSourceDevice*>(document.FindDeviceById(DEVICE_ComputerSource)), &files, target);
    QString status;
    bool idle = true;
    float progress = 0;
    CRecordingErrorSink errors;
    SetErrorSink(&errors);
    // A single poll takes the first queued task and starts it. Errors raised while doing so are
    // collected so that the ASSERT below can print them.
    document.PollTasks(&status, &idle, &progress);
    SetErrorSink(nullptr);
    ASSERT_NE(document.GetCurrentTask(), nullptr) << errors.errors.join('\n').toStdString() << " queued " << document.GetQueue().size();
    emit extras->aboutToShow();
    EXPECT_TRUE(powerOff->isEnabled());
    // Once the task is skipped, nothing runs, so the power-off command is disabled again.
    document.SkipCurrentTask();
    emit extras->aboutToShow();
    EXPECT_FALSE(powerOff->isEnabled());
}

TEST(MainWindowTest, TheDiscToolsAreInTheMenuOnlyWhileThereIsABurner)
{
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    QMenu* extras = frame.menuBar()->actions()[1]->menu();
    // Captures extras by reference, so when extras is pointed at another frame's menu below, the
    // same lambda reads that menu. Separators are listed as 0.
    auto commands = [&extras] {
        emit extras->aboutToShow();
        QList<int> ids;
        for (QAction* item : extras->actions())
            ids << (item->isSeparator() ? 0 : item->data().toInt());
        return ids;
    };
    const QList<int> without { 32772, 0, 0, 32789, 32777 };
    const QList<int> with { 32772, 0, 32795, 32794, 0, 32789, 32777 };
    struct Case {
        const char* name;
        std::optional<QStringList> burners; // none: no burner device
        QList<int> expected;
    };
    // With no device (nullopt, SetBurner(nullptr)) and with a device that has no drives (an empty
    // list), the expected menus are the same. The disc tools therefore depend on there being a
    // burner drive, not only a burner device.
    for (const Case& c : { Case { "no burner device", std::nullopt, without }, Case { "a burner drive", QStringList { "H: Test" }, with },
             Case { "no burner drive", QStringList(), without }, Case { "two drives", QStringList { "H: A", "I: B" }, with } }) {
        SCOPED_TRACE(c.name);
        document.SetBurner(c.burners ? std::make_unique<CBurnerDevice>(&document, ComPtr<IBurnEngine>(new CFakeBurnEngine(*c.burners))) : nullptr);
        EXPECT_EQ(commands(), c.expected);
    }

    // The document's own burner: the burner drives of the drive table.
    auto restore = qScopeGuard([] { qunsetenv("VIDLUME_DRIVES"); });
    // A second document that is never given a burner through SetBurner, so whatever burner it has
    // comes from the drive table.
    CQuillmoorDoc real;
    CMainFrame realFrame(&real);
    extras = realFrame.menuBar()->actions()[1]->menu();
    // A single burner drive "H" whose disc is an image file in a scratch folder.
    qputenv("VIDLUME_DRIVES", QStringLiteral("H=burner:%1/blank.iso").arg(QString::fromStdString(ScratchFolder())).toUtf8());
    EXPECT_EQ(commands(), with);
    // Emptying the table hides the tools at the next aboutToShow, with no device event broadcast.
    qputenv("VIDLUME_DRIVES", "");
    EXPECT_EQ(commands(), without);
}

TEST(MainWindowTest, ClosingWhileADiscIsBeingBurntAsksFirst)
{
    CQuillmoorDoc document;
    ComPtr<CFakeBurnEngine> engine(new CFakeBurnEngine);
    // A burn that runs until it is aborted.
    engine->SetSteps(std::vector<CFakeBurnEngine::Step>(1000, { 0.5f, 0.5f, "Writing" }));
    document.SetBurner(std::make_unique<CBurnerDevice>(&document, engine));
    CMainFrame frame(&document);
    frame.show();
    // The burn is started on the engine directly, not through the window.
    ASSERT_EQ(engine->BurnIsoImage("/tmp/disc.iso", "H:"), S_OK);
    // The same frame is closed twice: first answered No, then Yes.
    for (const auto answer : { QMessageBox::No, QMessageBox::Yes }) {
        QString asked;
        // The zero-delay timer fires inside the event loop of the box that close() opens. It finds
        // that box as the active modal widget and clicks the answer; close() returns only after
        // that.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            asked = box->text();
            box->button(answer)->click();
        });
        const bool closed = frame.close();
        EXPECT_EQ(asked, "A disc is being burnt. Do you want to close " + CStringTable::AppName() + " and abort the burn?");
        EXPECT_EQ(closed, answer == QMessageBox::Yes);
        // After No there is no abort; after Yes there is exactly one.
        EXPECT_EQ(engine->GetAborts(), answer == QMessageBox::Yes ? 1 : 0);
    }
    // Without a burn running, nothing to ask.
    frame.show();
    QString asked;
    QObject answering;
    // The timer is tied to answering. If no box opens, the call is still pending when the test
    // ends and is dropped with answering, instead of running later against locals that are gone.
    QTimer::singleShot(0, &answering, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = box->text();
            box->reject();
        }
    });
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(asked, QString());
    // Still 1: this close did not abort a second time.
    EXPECT_EQ(engine->GetAborts(), 1);
}

TEST(MainWindowTest, TransferWithNothingMarkedAsksFirst)
{
    const QString source = QString::fromStdString(ScratchFolder());
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("tone.wav")), source + "/tone.wav"));
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.show();
    auto* sourcePage = static_cast<CComputerSrcPage*>(document.FindDeviceById(DEVICE_ComputerSource)->GetPage());
    const CNameSpaceItem folder = CShellFolder::FromPath(source);
    sourcePage->GetMediaList()->FillFromFolder(&folder.GetList());
    ASSERT_EQ(sourcePage->GetMediaList()->GetItemCount(), 1);

    // The No round queues nothing, so after Yes the expected total is 1 rather than a running sum.
    for (const auto answer : { QMessageBox::No, QMessageBox::Yes }) {
        QString asked;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            asked = box->text();
            box->button(answer)->click();
        });
        // The check after the click counts the queued task and the running one together, so it
        // holds whether or not the task has already left the queue.
        QTest::mouseClick(frame.GetView()->GetTransferButton(), Qt::LeftButton);
        EXPECT_EQ(asked, CStringTable::Text(293));
        // No: nothing queued. Yes: the selected row (row 0 after a listing) goes.
        EXPECT_EQ(document.GetQueue().size() + (document.GetCurrentTask() ? 1 : 0), answer == QMessageBox::Yes ? 1u : 0u);
    }
}

TEST(MainWindowTest, TheProfileBoxShowsTheProfileInUse)
{
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.show();
    auto* device = static_cast<CComputerTgtDev*>(document.FindDeviceById(DEVICE_ComputerTarget));
    auto* page = static_cast<CComputerTgtPage*>(device->GetPage());
    QComboBox* formats = page->GetFormatBox();
    QComboBox* profiles = page->GetProfileBox();
    ASSERT_GE(profiles->count(), 3);
    // Profile 2 is picked for format 0.
    profiles->setCurrentIndex(2);
    emit profiles->activated(2);
    EXPECT_EQ(device->GetFormat(0)->GetCurrentProfileIndex(), 2);
    formats->setCurrentIndex(1);
    // Switching to format 1 makes the profile box show format 1's own profile index.
    emit formats->activated(1);
    EXPECT_EQ(device->GetCurrentFormat(), device->GetFormat(1));
    EXPECT_EQ(profiles->currentIndex(), device->GetFormat(1)->GetCurrentProfileIndex());
    formats->setCurrentIndex(0);
    emit formats->activated(0);
    // Back to the first format: it still converts with the profile picked for it, and says so.
    EXPECT_EQ(device->GetFormat(0)->GetCurrentProfileIndex(), 2);
    EXPECT_EQ(profiles->currentIndex(), 2);
}

// At 1024 wide every format name shows whole in its box, the longest included.
TEST(MainWindowTest, EveryFormatNameFitsItsBoxAt1024Wide)
{
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.resize(1024, 720);
    frame.show();
    // Lets the layout settle at 1024 wide before any widths are read.
    QApplication::processEvents();
    auto* page = static_cast<CComputerTgtPage*>(document.FindDeviceById(DEVICE_ComputerTarget)->GetPage());
    QComboBox* formats = page->GetFormatBox();
    ASSERT_GE(formats->count(), 5);
    for (int i = 0; i < formats->count(); ++i) {
        // The width the box's style needs around this text, as QComboBox reckons its own size.
        QStyleOptionComboBox option;
        option.initFrom(formats);
        option.currentText = formats->itemText(i);
        // The size of the bare text: its advance in the box's font and the font's height.
        // sizeFromContents adds what the style draws around it.
        const QSize text(formats->fontMetrics().horizontalAdvance(formats->itemText(i)), formats->fontMetrics().height());
        const int needed = formats->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, formats).width();
        // Compared against the box's actual width once the frame has been laid out.
        EXPECT_LE(needed, formats->width()) << formats->itemText(i).toStdString();
    }
}

TEST(MainWindowTest, TheProfileBoxFollowsABaseProfileChosenInTheSettings)
{
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.show();
    auto* device = static_cast<CComputerTgtDev*>(document.FindDeviceById(DEVICE_ComputerTarget));
    auto* page = static_cast<CComputerTgtPage*>(device->GetPage());
    ASSERT_EQ(page->GetProfileBox()->currentIndex(), 0);
    // In the settings, another base profile, then Cancel: the profile stays chosen.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>("1018")->setCurrentIndex(2);
        dialog->findChild<QPushButton*>("2")->click();
    });
    page->findChild<QPushButton*>("1016")->click();
    // The device's format keeps profile 2 after the dialog closes, and the page's box follows it.
    EXPECT_EQ(device->GetCurrentFormat()->GetCurrentProfileIndex(), 2);
    EXPECT_EQ(page->GetProfileBox()->currentIndex(), 2);
}

TEST(MainWindowTest, ADeviceSwitchedOffGetsNoTabAndNoPage)
{
    // Every source switched off: the source strip is empty, no source page shows, nothing to transfer.
    CQuillmoorDoc document;
    QStringList sources;
    for (const auto& device : document.GetDevices())
        if (device->GetKind() == kSourceDevice)
            sources << device->GetName();
    // The settings are written before the frame is built, so the view reads them when it is made.
    // They are written back as 1 right after construction, whatever they were before.
    for (const QString& name : sources)
        ASSERT_TRUE(CSettingsStore::WriteProfileInt(QStringLiteral("Devices"), name, 0));
    CMainFrame frame(&document);
    frame.show();
    for (const QString& name : sources)
        CSettingsStore::WriteProfileInt(QStringLiteral("Devices"), name, 1);
    CQuillmoorView* view = frame.GetView();
    EXPECT_EQ(view->GetSourceStrip().GetTabCount(), 0);
    // The targets keep their tabs (but for one that shares a switched-off source's name); only
    // the chosen target's page shows.
    int targets = 0;
    // The setting is keyed by name, so a target whose name matches a switched-off source loses its
    // tab too and is left out of the count.
    for (const auto& device : document.GetDevices())
        targets += device->GetKind() == kTargetDevice && !sources.contains(device->GetName());
    EXPECT_EQ(view->GetTargetStrip().GetTabCount(), targets);
    CBaseDevice* chosen = view->GetSelectedDevice(view->GetTargetStrip());
    ASSERT_NE(chosen, nullptr);
    // Every device's page is checked; only the chosen target's page may be visible.
    for (const auto& device : document.GetDevices())
        EXPECT_EQ(CDevicePage::FromDevice(device.get())->isVisible(), device.get() == chosen) << device->GetName().toStdString();
    EXPECT_FALSE(view->GetTransferButton()->isEnabled());
}

TEST(MainWindowTest, DeletingInOnePageRelistsBoth)
{
    const QString folder = QString::fromStdString(ScratchFolder());
    for (const char* name : { "one.wav", "two.wav" })
        ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("tone.wav")), folder + "/" + name));
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.show();
    auto* sourcePage = static_cast<CComputerSrcPage*>(document.FindDeviceById(DEVICE_ComputerSource)->GetPage());
    auto* targetPage = static_cast<CComputerTgtPage*>(document.FindDeviceById(DEVICE_ComputerTarget)->GetPage());
    // The target page lists the same folder as the source page, so one deletion has to show in
    // both lists.
    targetPage->SetFolderPath(folder);
    const CNameSpaceItem place = CShellFolder::FromPath(folder);
    sourcePage->GetMediaList()->FillFromFolder(&place.GetList());
    sourcePage->GetFolderCombo()->SetFolder(&place.GetList());
    ASSERT_EQ(targetPage->GetMediaList()->GetItemCount(), 2);

    // Row 0 ("one.wav") is selected after a listing; Delete asks first.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    sourcePage->GetMediaList()->Delete();
    EXPECT_FALSE(QFile::exists(folder + "/one.wav"));
    // Each list must now hold only "two.wav", which shows that both were relisted, not only the
    // one where the delete happened.
    for (CMediaListCtrl* list : { sourcePage->GetMediaList(), targetPage->GetMediaList() }) {
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(QFileInfo(list->GetItemPath(0)).fileName(), "two.wav");
    }
}

TEST(MainWindowTest, TheNetbookTakesATransferOnlyWhileAStickIsThere)
{
    const QString stick = QString::fromStdString(ScratchFolder()) + "/stick";
    ASSERT_TRUE(QDir().mkpath(stick));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("h264_aac.mp4")), stick + "/film.mp4"));
    // An empty drive table: no stick is present yet.
    qputenv("VIDLUME_DRIVES", "");
    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.resize(1024, 700);
    frame.show();
    CQuillmoorView* view = frame.GetView();
    CDeviceTabHandler& targets = view->GetTargetStrip();
    // Stepped to with the arrow, as the user reaches a tab the strip has no room for.
    for (int i = 0; i < targets.GetTabCount() && targets.GetTab(targets.GetSelectedIndex()).label != "Netbook"; ++i) {
        view->grab();
        targets.OnClick(targets.GetNextArrow().hit.center());
    }
    view->PlacePages();
    ASSERT_EQ(view->GetSelectedDevice(targets), document.FindDeviceById(DEVICE_NetbookTarget));
    EXPECT_FALSE(view->GetTransferButton()->isEnabled());

    // The stick now appears as removable drive G. A null arrival event makes the document react,
    // and the netbook page then lists film.mp4.
    qputenv("VIDLUME_DRIVES", ("G=removable:" + stick).toUtf8());
    document.BroadcastEvent(kDeviceArrived, nullptr);
    EXPECT_TRUE(view->GetTransferButton()->isEnabled());
    auto* page = static_cast<CNetbookTgtPage*>(document.FindDeviceById(DEVICE_NetbookTarget)->GetPage());
    EXPECT_EQ(page->GetMediaList()->GetItemCount(), 1);

    // Emptying the table and broadcasting a removal disables the button again.
    qputenv("VIDLUME_DRIVES", "");
    document.BroadcastEvent(kDeviceRemoved, nullptr);
    EXPECT_FALSE(view->GetTransferButton()->isEnabled());
    qunsetenv("VIDLUME_DRIVES");
}

// The window opens within the screen, frame and all, and comes back where the user left it
// when that still fits.
TEST(MainWindowTest, TheWindowFitsTheScreenAndKeepsItsPlace)
{
    CQuillmoorDoc document;
    QRect available;
    QSize chosen;
    {
        CMainFrame frame(&document);
        available = frame.screen()->availableGeometry();
        EXPECT_LE(frame.width(), available.width());
        // 32 pixels are kept free for a title bar above the frame.
        EXPECT_LE(frame.height() + 32, available.height()) << "room for a title bar";
        frame.show();
        QApplication::processEvents();
        // The frame is resized to its minimum size, which is known to fit; the second frame is
        // expected to open at exactly this size.
        chosen = frame.minimumSize();
        frame.resize(chosen);
        frame.close();
    }
    CMainFrame again(&document);
    EXPECT_EQ(again.size(), chosen);
}
