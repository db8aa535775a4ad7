// Takes a picture of the main window as a user sees it: the real window with its real pages,
// at a given size, once both computer pages have listed their folders. Meant to run under a
// virtual X server (tools/shot/screenshot.sh); on the offscreen platform it renders the widgets.
//
//   vidlume-screenshot WIDTHxHEIGHT OUTPUT.png [SOURCE-FOLDER [busy|SOURCE-NAME [properties]]]
//
// With "busy", every file of the source folder is marked and transferred, and the picture is
// taken while the transfer runs; with "failed", once the transfer has ended, of the screen where
// the window is (a file that cannot be converted shows its error window in front). With a source's name ("Audio CD"), that source's tab is chosen
// (its drives come from VIDLUME_DRIVES as usual) and its first two items are marked; with
// "properties" after "Video DVD", the picture is of its first title's properties dialog; with
// "search TEXT" after "YouTube", of that search's results; with "preview" after "Slide Show", of
// the show's preview playing, with "reorder", of the page after its first photo moved down two
// places. A target's name ("Apple iPad", "Netbook") chooses that target's
// tab instead. "splash", "about" and "wizard" take a picture of that window alone: the start-up
// splash window, or the About box or the setup wizard as the menu opens them over the main window.
//
// The disc tools' dialogs, with the drives of VIDLUME_DRIVES: "copy-disc" (the copy disc
// dialog), "select-burner" (the burner choice) and "burn-progress IMAGE" (the progress of IMAGE
// burnt onto the first burner drive, taken half way).

#include "app/CMainFrame.h"
#include "app/CQuillmoorDoc.h"
#include "devices/CSlideShowSrcDev.h"
#include "devices/CVideoDVDSrcDev.h"
#include "ui/CTitlePropertiesDlg.h"
#include "app/CQuillmoorView.h"
#include "app/CSetupWizard.h"
#include "app/CSplashScreen.h"
#include "components/ComponentGroups.h"
#include "devices/CBaseDevice.h"
#include "devices/CBurnerDevice.h"
#include "disc/CBurnProgressDlg.h"
#include "disc/CCopyDiscDlg.h"
#include "disc/CSelectBurnerDlg.h"
#include "disc/DiscCommands.h"
#include "platform/settings/CSettingsStore.h"
#include "platform/errors/ErrorReporting.h"
#include "res/CStringTable.h"
#include "ui/CErrorDialog.h"
#include "ui/CComputerSrcPage.h"
#include "ui/CFolderCombo.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CShellFolder.h"
#include "ui/CSlideShowDlgs.h"
#include "ui/CSlideShowSrcPage.h"
#include "ui/CYouTubeSrcPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace vidlume;

namespace {
    // The window as the screen shows it (or as it renders itself without a screen), saved.
    int SavePicture(QWidget& window, const QString& path)
    {
        const QPixmap picture = QGuiApplication::platformName() == QLatin1String("offscreen")
            ? window.grab()
            : window.screen()->grabWindow(window.winId());
        if (!picture.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s: %dx%d\n", qPrintable(path), picture.width(), picture.height());
        return 0;
    }
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIDLUME_VERSION));
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList size = arguments.value(1).split(QLatin1Char('x'));
    if (size.size() != 2 || arguments.size() < 3) {
        std::fprintf(stderr, "usage: vidlume-screenshot WIDTHxHEIGHT OUTPUT.png [SOURCE-FOLDER]\n");
        return 2;
    }
    CSettingsStore::SetRegistryRoot(QStringLiteral("Norvex"), CStringTable::AppName());
    RegisterComponents();

    CQuillmoorDoc document;
    CMainFrame frame(&document);
    frame.resize(size[0].toInt(), size[1].toInt());
    frame.show();
    if (arguments.size() > 3) {
        for (const auto& device : document.GetDevices()) {
            if (auto* page = dynamic_cast<CComputerSrcPage*>(device->GetPage())) {
                const CNameSpaceItem folder = CShellFolder::FromPath(arguments[3]);
                page->GetMediaList()->FillFromFolder(&folder.GetList());
                page->GetFolderCombo()->SetFolder(&folder.GetList());
            }
        }
    }
    // Let the pages list their folders and the lists' workers read the files.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    const QString mode = arguments.value(4);
    if (mode == QLatin1String("splash") || mode == QLatin1String("about") || mode == QLatin1String("wizard")) {
        std::unique_ptr<QDialog> dialog;
        if (mode == QLatin1String("splash"))
            dialog = std::make_unique<CSplashScreen>(CSplashScreen::IDD_SPLASH);
        else if (mode == QLatin1String("about"))
            dialog = std::make_unique<CSplashScreen>(CSplashScreen::IDD_ABOUT, &frame);
        else
            dialog = std::make_unique<CSetupWizard>(&frame);
        dialog->show();
        for (clock.restart(); clock.elapsed() < 1000;)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return SavePicture(*dialog, arguments[2]);
    }
    auto settle = [&clock](int ms) {
        for (clock.restart(); clock.elapsed() < ms;)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    auto* burner = dynamic_cast<CBurnerDevice*>(document.FindDeviceById(DEVICE_Burner));
    if (mode == QLatin1String("copy-disc")) {
        CCopyDiscDlg dialog(dynamic_cast<CVideoDVDSrcDev*>(document.FindDeviceById(DEVICE_VideoDVD)), burner, &frame);
        dialog.show();
        settle(500);
        return SavePicture(dialog, arguments[2]);
    }
    if (mode == QLatin1String("select-burner")) {
        CSelectBurnerDlg dialog(burner->GetEngine(), &frame);
        dialog.show();
        settle(500);
        return SavePicture(dialog, arguments[2]);
    }
    if (mode == QLatin1String("burn-progress")) {
        const QStringList names = GetBurnerNames(burner->GetEngine().Get());
        if (names.isEmpty() || FAILED(burner->GetEngine()->BurnIsoImage(arguments.value(5), names.front().left(2)))) {
            std::fprintf(stderr, "no burner drive, or the image cannot be burnt\n");
            return 1;
        }
        CBurnProgressDlg dialog(burner->GetEngine(), &frame);
        dialog.show();
        // Half way through, by the engine's own progress.
        for (clock.restart(); dialog.isVisible() && dialog.GetTotalBar()->value() < 40 && clock.elapsed() < 60000;)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        const int shot = SavePicture(dialog, arguments[2]);
        dialog.reject();
        return shot;
    }
    if (!mode.isEmpty() && mode != QLatin1String("busy") && mode != QLatin1String("failed")) {
        // Stepped to with the arrow, as a user reaches a tab the strip has no room for; a
        // target's name ("Apple iPad", "Netbook") steps the target strip.
        auto stepTo = [&mode](CDeviceTabHandler& strip) {
            bool there = false;
            for (int i = 0; i < strip.GetTabCount(); ++i)
                there = there || strip.GetTab(i).label == mode;
            if (!there)
                return false;
            for (int i = 0; i < strip.GetTabCount() && strip.GetTab(strip.GetSelectedIndex()).label != mode; ++i)
                strip.OnClick(strip.GetNextArrow().hit.center());
            return strip.GetTabCount() > 0 && strip.GetTab(strip.GetSelectedIndex()).label == mode;
        };
        CDeviceTabHandler* chosen = &frame.GetView()->GetSourceStrip();
        if (!stepTo(*chosen) && stepTo(frame.GetView()->GetTargetStrip()))
            chosen = &frame.GetView()->GetTargetStrip();
        CDeviceTabHandler& strip = *chosen;
        frame.GetView()->PlacePages();
        frame.GetView()->update();
        // A disc is read off the window's thread: its rows come a moment later.
        clock.restart();
        while (clock.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (CBaseDevice* source = frame.GetView()->GetSelectedDevice(strip)) {
            // "search TEXT" after the online source: its results for that text, with their pictures.
            if (auto* page = dynamic_cast<CYouTubeSrcPage*>(source->GetPage()); page && arguments.value(5) == QLatin1String("search")) {
                page->GetQueryBox()->setText(arguments.value(6));
                page->OnSearch();
                for (clock.restart(); clock.elapsed() < 10000 && (page->IsSearching() || page->GetPendingThumbnails() > 0);)
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            // "preview" after "Slide Show": the picture is of the preview dialog a moment into the show.
            auto* show = dynamic_cast<CSlideShowSrcDev*>(source);
            if (show && arguments.value(5) == QLatin1String("preview")) {
                ComPtr<IGraphBuilder> graph;
                ComPtr<IPin> video, audio;
                if (FAILED(show->BuildPreview(&graph, &video, &audio)))
                    return 1;
                CSlideShowDlg dialog(graph.Get(), video.Get(), audio.Get(), &frame);
                dialog.show();
                for (clock.restart(); clock.elapsed() < 1500;)
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                const QPixmap picture = QGuiApplication::platformName() == QLatin1String("offscreen")
                    ? dialog.grab()
                    : dialog.screen()->grabWindow(dialog.winId());
                dialog.accept();
                if (!picture.save(arguments[2]))
                    return 1;
                std::printf("%s: %dx%d\n", qPrintable(arguments[2]), picture.width(), picture.height());
                return 0;
            }
            // "reorder" after "Slide Show": the first photo moved two places down, as the
            // right-click menu's Move down does, and left selected.
            if (auto* page = dynamic_cast<CSlideShowSrcPage*>(source->GetPage()); page && arguments.value(5) == QLatin1String("reorder")) {
                page->GetMediaList()->selectionModel()->select(page->GetMediaList()->model()->index(0, 0),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                page->MoveSelected(1);
                page->MoveSelected(1);
                page->GetMediaList()->setFocus();
            }
            if (auto* list = source->GetPage() ? dynamic_cast<QWidget*>(source->GetPage())->findChild<CMediaListCtrl*>() : nullptr)
                for (int row = 0; row < std::min(2, list->GetItemCount()); ++row)
                    list->SetCheck(row, true);
            // "properties": the picture is of the first DVD title's properties dialog, its
            // preview played for a second and a start and stop set.
            auto* dvd = dynamic_cast<CVideoDVDSrcDev*>(source);
            if (dvd && arguments.value(5) == QLatin1String("properties") && dvd->GetTitle(0)) {
                CTitlePropertiesDlg dialog(dvd, dvd->GetTitle(0), &frame);
                dialog.show();
                dialog.OnPlay();
                for (clock.restart(); clock.elapsed() < 1200;)
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                dialog.OnPlay();
                dialog.OnSetStart();
                dialog.OnSliderMoved(700);
                for (clock.restart(); clock.elapsed() < 600;)
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                dialog.OnSetStop();
                dialog.repaint();
                const QPixmap picture = QGuiApplication::platformName() == QLatin1String("offscreen")
                    ? dialog.grab()
                    : dialog.screen()->grabWindow(dialog.winId());
                if (!picture.save(arguments[2]))
                    return 1;
                std::printf("%s: %dx%d\n", qPrintable(arguments[2]), picture.width(), picture.height());
                return 0;
            }
        }
        clock.restart();
        while (clock.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Errors go where the program puts them: in one window in front of the main window.
    struct CWindowErrors final : IErrorSink {
        QWidget* window;
        explicit CWindowErrors(QWidget* w) : window(w) { }
        void ShowError(const QString& text, bool) override { CErrorDialog::Report(text, window); }
        void ShowMissingComponent(const QString& text, const QString&) override { CErrorDialog::Report(text, window); }
    } windowErrors(&frame);
    if (mode == QLatin1String("failed"))
        SetErrorSink(&windowErrors);
    if (mode == QLatin1String("busy") || mode == QLatin1String("failed")) {
        for (const auto& device : document.GetDevices()) {
            if (auto* page = dynamic_cast<CComputerSrcPage*>(device->GetPage())) {
                CMediaListCtrl* list = page->GetMediaList();
                for (int row = 0; row < list->GetItemCount(); ++row)
                    list->SetCheck(row, list->GetItemKind(row) != 3);
            }
        }
        frame.GetView()->OnTransfer();
        clock.restart();
        while (clock.elapsed() < 700 || frame.GetView()->GetPanel().IsIdle()) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            if (clock.elapsed() > 10000)
                break;
        }
    }
    if (mode == QLatin1String("failed")) {
        // The queue runs to its end; the picture is of the main window with the window that
        // names what failed and why in front of it.
        for (clock.restart(); clock.elapsed() < 120000 && !frame.GetView()->GetPanel().IsIdle();)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        for (clock.restart(); clock.elapsed() < 1000;)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QRect area = frame.frameGeometry();
        const QPixmap picture = frame.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        SetErrorSink(nullptr);
        if (!picture.save(arguments[2]))
            return 1;
        std::printf("%s: %dx%d\n", qPrintable(arguments[2]), picture.width(), picture.height());
        return 0;
    }
    QPixmap picture = QGuiApplication::platformName() == QLatin1String("offscreen")
        ? frame.grab()
        : frame.screen()->grabWindow(frame.winId());
    if (!picture.save(arguments[2])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments[2]));
        return 1;
    }
    std::printf("%s: %dx%d\n", qPrintable(arguments[2]), picture.width(), picture.height());
    return 0;
}
