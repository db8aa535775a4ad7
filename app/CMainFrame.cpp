/*
 * Builds the main window around the document's view. The menu bar comes from kMenuLayout with
 * texts from the string table, and the saved placement is restored and then fitted to the screen.
 * A device monitor's arrivals and removals are broadcast to the document. Each pop-up is prepared
 * once when built and again, followed by UpdateCommands, whenever it is about to show; that is
 * when the hidden command goes, enablement is refreshed and the two disc actions enter or leave
 * the Extras menu depending on the burner. Closing asks about a running burn before the document's
 * prompt and saves the placement last.
 */
#include "CMainFrame.h"

#include "app/CDeviceMonitor.h"
#include "app/CQuillmoorApp.h"
#include "app/CQuillmoorDoc.h"
#include "app/CQuillmoorView.h"
#include "app/CSplashScreen.h"
#include "app/CTaskListDlg.h"
#include "devices/CBaseDevice.h"
#include "devices/CBurnerDevice.h"
#include "devices/CVideoDVDSrcDev.h"
#include "disc/DiscCommands.h"
#include "platform/settings/CSettingsStore.h"
#include "res/CStringTable.h"
#include "ui/MediaFileActions.h"

#include <QFileInfo>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace vidlume {

namespace {
    // The menu resource whose item texts CStringTable::MenuText looks up by command.
    constexpr unsigned IDR_MAINFRAME = 128;
    enum Command {
        ID_SETUP_WIZARD = 32790, ID_APP_EXIT = 57665, ID_COVER_EDITOR = 32771, ID_VIDEO_EDITOR = 32772,
        ID_BURN_ISO = 32795, ID_COPY_DVD = 32794, ID_SHOW_TASKS = 32789, ID_POWER_OFF = 32777,
        ID_HELP = 57666, ID_UPDATE_CHECK = 32798, ID_APP_ABOUT = 57664,
    };
    // The commands whose dialogs this build does not offer from the menus.
    constexpr int kHiddenCommands[] = { ID_COVER_EDITOR };
    // Offered only while there is a burner drive to burn with.
    constexpr int kDiscCommands[] = { ID_BURN_ISO, ID_COPY_DVD };
    // No command uses 0, so 0 marks where a separator goes in kMenuLayout.
    constexpr int kSeparator = 0;
    // The menu's items in their order, pop-up by pop-up.
    const std::vector<std::vector<int>> kMenuLayout = {
        { ID_SETUP_WIZARD, kSeparator, ID_APP_EXIT },
        { ID_COVER_EDITOR, ID_VIDEO_EDITOR, kSeparator, ID_BURN_ISO, ID_COPY_DVD, kSeparator, ID_SHOW_TASKS, ID_POWER_OFF },
        { ID_HELP, ID_UPDATE_CHECK, kSeparator, ID_APP_ABOUT },
    };
}

QPalette CMainFrame::ObsidianPalette()
{
    QPalette palette;
    const QColor base(30, 30, 32), raised(45, 45, 48), text(230, 230, 230), accent(70, 110, 170);
    palette.setColor(QPalette::Window, base);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, raised);
    palette.setColor(QPalette::AlternateBase, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, raised);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, raised);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    return palette;
}

// BuildMenuBar runs before the view exists. The fixed 1024 x 720 is only the fallback: a saved
// placement replaces it, and FitToScreen then clamps either one to the screen.
CMainFrame::CMainFrame(CQuillmoorDoc* document, QWidget* parent) : QMainWindow(parent), m_document(document)
{
    // "clip.mp4 - Norvex Vidlume" when the document came from a file, as documents show it.
    const QString documentName = QFileInfo(document->GetPathName()).fileName();
    setWindowTitle(documentName.isEmpty() ? CStringTable::AppName() : QStringLiteral("%1 - %2").arg(documentName, CStringTable::AppName()));
    setMinimumSize(800, 560);
    BuildMenuBar();
    m_view = new CQuillmoorView(document, this);
    setCentralWidget(m_view);
    resize(1024, 720);
    // The placement is stored as Base64 text of saveGeometry's bytes, written by closeEvent. When
    // no value is stored, the default size stays.
    const QByteArray placement = QByteArray::fromBase64(
        CSettingsStore::GetProfileString(QStringLiteral("General"), QStringLiteral("WindowPlacement"), QString()).toLatin1());
    if (!placement.isEmpty())
        restoreGeometry(placement);
    FitToScreen();

    m_monitor = new CDeviceMonitor(this);
    // Both events carry no payload. The monitor is a child of the frame, so it and its connections
    // end with the frame.
    connect(m_monitor, &CDeviceMonitor::DeviceArrived, this, [this] { m_document->BroadcastEvent(kDeviceArrived, nullptr); });
    connect(m_monitor, &CDeviceMonitor::DeviceRemoved, this, [this] { m_document->BroadcastEvent(kDeviceRemoved, nullptr); });
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenuBar()
{
    QMenuBar* bar = menuBar();
    bar->setPalette(ObsidianPalette());
    const QStringList popups = { QStringLiteral("&File"), QStringLiteral("&Extras"), QStringLiteral("&Help") };
    // The titles list runs parallel to kMenuLayout, with one title per pop-up.
    for (size_t p = 0; p < kMenuLayout.size(); ++p) {
        QMenu* popup = bar->addMenu(popups[int(p)]);
        popup->setPalette(ObsidianPalette());
        for (const int command : kMenuLayout[p]) {
            if (command == kSeparator) {
                popup->addSeparator();
                continue;
            }
            QString text = CStringTable::MenuText(IDR_MAINFRAME, unsigned(command));
            QString shortcut;
            // A string table entry may carry its shortcut after a tab: the text before the tab
            // becomes the label and the rest becomes the key sequence.
            if (const int tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
                shortcut = text.mid(tab + 1);
                text.truncate(tab);
            }
            QAction* action = popup->addAction(text);
            // The stored command id is how PrepareMenu and UpdateCommands tell actions apart.
            // Separators carry no data and read as 0.
            action->setData(command);
            if (!shortcut.isEmpty())
                action->setShortcut(QKeySequence(shortcut));
            if (command == ID_UPDATE_CHECK) {
                action->setCheckable(true);
                // The action is checked when the stored setting is non-zero, with 1 as the
                // default. The action toggles itself when triggered and OnCommand flips the stored
                // value, so the two stay in step.
                action->setChecked(CSettingsStore::GetProfileInt(QStringLiteral("General"), QStringLiteral("UpdateCheck"), 1) != 0);
            }
            connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
            // Put in when the menu shows, if there is a burner then.
            if (std::find(std::begin(kDiscCommands), std::end(kDiscCommands), command) != std::end(kDiscCommands)) {
                // The pop-up still owns the action after removal, so UpdateCommands can reinsert
                // it later. Because the layout is walked in order, ID_BURN_ISO is kept ahead of
                // ID_COPY_DVD.
                popup->removeAction(action);
                m_discActions.push_back(action);
            }
        }
        // The hidden commands must not be reachable by their shortcuts either.
        PrepareMenu(popup);
        // PrepareMenu runs before UpdateCommands, so the disc actions are placed among what is
        // left after the hidden commands and a leading separator are gone.
        connect(popup, &QMenu::aboutToShow, this, [this, popup] {
            PrepareMenu(popup);
            UpdateCommands(popup);
        });
    }
}

void CMainFrame::PrepareMenu(QMenu* menu)
{
    // The loop walks a copy of the action list, so removals do not disturb it. deleteLater defers
    // the deletion until control returns to the event loop.
    for (QAction* action : menu->actions()) {
        const int command = action->data().toInt();
        if (std::find(std::begin(kHiddenCommands), std::end(kHiddenCommands), command) != std::end(kHiddenCommands)) {
            menu->removeAction(action);
            action->deleteLater();
            continue;
        }
        action->setText(CStringTable::ReplaceAppName(action->text()));
    }
    // The list is read again after the removals. Only one leading separator is dropped, for
    // example when the first item was hidden and a separator followed it.
    const QList<QAction*> actions = menu->actions();
    if (!actions.isEmpty() && actions.front()->isSeparator()) {
        menu->removeAction(actions.front());
        actions.front()->deleteLater();
    }
}

void CMainFrame::UpdateCommands(QMenu* menu)
{
    QAction* tasks = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == ID_POWER_OFF)
            action->setEnabled(m_document->GetCurrentTask() != nullptr);
        // Offered only when there is an editor to open.
        if (action->data().toInt() == ID_VIDEO_EDITOR)
            action->setEnabled(IsVideoEditorInstalled());
        if (action->data().toInt() == ID_SHOW_TASKS)
            tasks = action;
    }
    // Only the Extras pop-up holds ID_SHOW_TASKS, so File and Help return here and never get the
    // disc actions.
    if (!tasks)
        return;
    // The disc tools sit in the group before the task commands' separator.
    auto* burner = dynamic_cast<CBurnerDevice*>(m_document->FindDeviceById(DEVICE_Burner));
    // A missing burner, a device that is not a CBurnerDevice, or one that is not available all
    // take the disc actions out.
    const bool offered = burner && burner->IsAvailable();
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(tasks);
    // In Extras as built, a separator precedes the tasks item, so the disc actions go just before
    // that separator, after the editors. With no separator there, or with tasks first, they go
    // right before tasks.
    QAction* before = at > 0 && actions[at - 1]->isSeparator() ? actions[at - 1] : tasks;
    for (QAction* action : m_discActions) {
        // Membership is checked each time, so a menu opened again with a burner gets each action
        // only once. Both inserts use the same anchor, which keeps their order.
        const bool shown = menu->actions().contains(action);
        if (offered && !shown)
            menu->insertAction(before, action);
        else if (!offered && shown)
            menu->removeAction(action);
    }
}

// Enablement is refreshed only when a menu opens, so the power-off check below is repeated here
// for a trigger that comes while that state is stale.
void CMainFrame::OnCommand(int command)
{
    // Waiting for the end of nothing would never end.
    if (command == ID_POWER_OFF && !m_document->GetCurrentTask())
        return;
    switch (command) {
    case ID_APP_EXIT:
        close();
        break;
    case ID_VIDEO_EDITOR:
        CQuillmoorApp::LaunchCompanionEditor(QString());
        break;
    case ID_SHOW_TASKS: {
        // This dialog and the about box run modally as locals and are gone when exec returns.
        CTaskListDlg dialog(m_document, false, this);
        dialog.exec();
        break;
    }
    case ID_POWER_OFF:
        m_document->PowerOffWhenDone();
        break;
    case ID_COPY_DVD:
        // Devices are looked up when the command runs, not when the menu was built.
        CopyVideoDvd(dynamic_cast<CVideoDVDSrcDev*>(m_document->FindDeviceById(DEVICE_VideoDVD)),
            dynamic_cast<CBurnerDevice*>(m_document->FindDeviceById(DEVICE_Burner)), this);
        break;
    case ID_BURN_ISO:
        BurnIsoImage(dynamic_cast<CBurnerDevice*>(m_document->FindDeviceById(DEVICE_Burner)), this,
            [this](const QString& filter) { return ChooseIsoImage(this, filter); });
        break;
    case ID_HELP:
        CQuillmoorApp::OpenHelp();
        break;
    case ID_UPDATE_CHECK: {
        // Reads the setting and writes its opposite: a stored 1, or no value at all (default 1),
        // makes on false and writes 0; a stored 0 writes 1.
        const bool on = CSettingsStore::GetProfileInt(QStringLiteral("General"), QStringLiteral("UpdateCheck"), 1) == 0;
        CSettingsStore::WriteProfileInt(QStringLiteral("General"), QStringLiteral("UpdateCheck"), on ? 1 : 0);
        break;
    }
    case ID_SETUP_WIZARD:
        m_view->OnSetupWizard();
        break;
    case ID_APP_ABOUT: {
        CSplashScreen about(CSplashScreen::IDD_ABOUT, this);
        about.exec();
        break;
    }
    default:
        break;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Quitting ends a running burn with the engine: the user says so first, as for transfers.
    auto* burner = dynamic_cast<CBurnerDevice*>(m_document->FindDeviceById(DEVICE_Burner));
    // Declining leaves the window open. Accepting only moves on to the document's own check, so
    // nothing has been aborted yet.
    if (burner && burner->IsBurning()) {
        const QString question = QStringLiteral("A disc is being burnt. Do you want to close %1 and abort the burn?").arg(CStringTable::AppName());
        if (QMessageBox::question(this, CStringTable::AppName(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    if (!m_document->CanCloseFrame()) {
        event->ignore();
        return;
    }
    // IsBurning is checked again because the burn may have ended while either prompt was open. The
    // abort comes only after the document has agreed to close.
    if (burner && burner->IsBurning())
        burner->GetEngine()->AbortBurn();
    // The placement is written only on a close that goes ahead, so a cancelled close keeps the
    // last stored placement.
    CSettingsStore::WriteProfileString(QStringLiteral("General"), QStringLiteral("WindowPlacement"), QString::fromLatin1(saveGeometry().toBase64()));
    event->accept();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window manager's frame is known once the window is on the screen; a frame larger than
    // reckoned may still push the window past the screen's edge.
    // (The offscreen platform has no window manager and no frame to fit.)
    if (!m_fitted && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        m_fitted = true;
        // The zero-delay timer runs after the show has been processed, once the window manager may
        // have reported the frame. If frame and client geometry still match, no frame is known and
        // nothing is refitted.
        QTimer::singleShot(0, this, [this] {
            if (frameGeometry() != geometry())
                FitToScreen();
        });
    }
}

void CMainFrame::FitToScreen()
{
    // Falls back to the primary screen before the window has one. A maximized or full-screen
    // window is left as the window manager sized it.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || isMaximized() || isFullScreen())
        return;
    const QRect available = screen->availableGeometry();
    // Before the window is shown its frame is not known: count on a usual title bar and border.
    QMargins frame(frameGeometry().left() - geometry().left(), geometry().top() - frameGeometry().top(),
        frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    // Only a hidden window with no known frame gets this guess; a visible one with zero margins is
    // taken as it is.
    if (!isVisible() && frame.isNull())
        frame = QMargins(4, 32, 4, 4);
    const QSize room(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
    // A screen smaller than the window's minimum gets the minimum.
    const QSize fitted = size().boundedTo(room).expandedTo(minimumSize());
    if (fitted != size())
        resize(fitted);
    // Wholly on the screen, the frame's top left corner inside it.
    QRect placed(geometry().topLeft() - QPoint(frame.left(), frame.top()), fitted.grownBy(frame));
    if (!available.contains(placed)) {
        // Right and bottom are pulled in first and left and top last, so a frame larger than the
        // screen still has its top left corner inside it. For example, left 1000 with width 1032
        // on a screen spanning 0 to 1365 moves the right edge to 1365, which puts the left edge at
        // 334.
        placed.moveRight(std::min(placed.right(), available.right()));
        placed.moveBottom(std::min(placed.bottom(), available.bottom()));
        placed.moveLeft(std::max(placed.left(), available.left()));
        placed.moveTop(std::max(placed.top(), available.top()));
        // move positions the frame's top left corner, which is why placed includes the frame.
        move(placed.topLeft());
    }
}

} // namespace vidlume
