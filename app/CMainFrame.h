#pragma once
// The main window: the menu bar and the view. Its menus get the application's name in place of
// the placeholder and lose the commands this build does not offer; closing asks the document
// first; device changes of the system reach the document as events 102 and 103.

#include <QMainWindow>

#include <vector>

class QMenu;

namespace vidlume {

class CDeviceMonitor;
class CQuillmoorDoc;
class CQuillmoorView;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CQuillmoorDoc* document, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CQuillmoorView* GetView() const { return m_view; }

    // Puts the application's name into the items' texts and removes the hidden commands, and a
    // separator that would then lead the menu. Every pop-up menu goes through it.
    static void PrepareMenu(QMenu* menu);
    // The dark look of the frame's bar and menus.
    static QPalette ObsidianPalette();

    // Never larger than the screen, frame included: the window's size and place from the last run
    // when they still fit, 1024 x 720 otherwise.
    void FitToScreen();

protected:
    // Asks first while a disc is being burnt (closing aborts the burn), then the document's close
    // prompt while transfers are pending.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_fitted = false;
    void BuildMenuBar();
    void OnCommand(int command);
    // Commands that depend on the queue: "Turn Off Computer when Finished..." only while a task
    // runs; and on the burner: the disc tools are in the menu only while it has a burner drive.
    void UpdateCommands(QMenu* menu);

    CQuillmoorDoc* m_document;
    CQuillmoorView* m_view;
    CDeviceMonitor* m_monitor;
    // "Burn ISO image..." and "Copy Video DVD...", in their order, whether in the menu or not.
    std::vector<QAction*> m_discActions;
};

} // namespace vidlume
