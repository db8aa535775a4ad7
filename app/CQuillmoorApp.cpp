#include "CQuillmoorApp.h"

#include "app/CExCommandLineInfo.h"
#include "app/CMainFrame.h"
#include "app/CQuillmoorDoc.h"
#include "app/CSplashScreen.h"
#include "app/CUpdateDlg.h"
#include "components/ComponentGroups.h"
#include "conversion/CTargetHandler.h"
#include "devices/CMusicBrainzLookup.h"
#include "devices/CNetbookTgtDev.h"
#include "devices/CSourceDevice.h"
#include "devices/CTargetDevice.h"
#include "platform/com/CClassRegistry.h"
#include "platform/files/FileNames.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/settings/CSettingsStore.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"
#include "ui/CErrorDialog.h"
#include "ui/MediaFileActions.h"
#include "ui/CMissingComponentDlg.h"
#include "ui/CRegistry.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>

#include <cstdio>

namespace vidlume {

namespace {
    constexpr unsigned IDS_TRANSFER_ERROR = 219;
    constexpr unsigned IDS_SEND_FAILED = 280;
    constexpr char kCompanyKey[] = "Norvex";

    // Picks the target's format and profile named on the command line (case ignored). On a name
    // that is not there, *error lists the valid ones.
    bool SelectFormatAndProfile(CTargetDevice* target, const QString& format, const QString& profile, QString* error)
    {
        if (!format.isEmpty()) {
            QStringList names;
            CTargetHandler* chosen = nullptr;
            for (int i = 0; i < target->GetFormatCount(); ++i) {
                names << target->GetFormat(i)->GetFormatName();
                if (names.back().compare(format, Qt::CaseInsensitive) == 0)
                    chosen = target->GetFormat(i);
            }
            if (!chosen) {
                *error = QStringLiteral("unknown format \"%1\"; the formats of \"%2\" are:\n  %3")
                             .arg(format, target->GetName(), names.isEmpty() ? QStringLiteral("(none to choose)") : names.join(QStringLiteral("\n  ")));
                return false;
            }
            target->SetCurrentFormat(chosen);
        }
        if (!profile.isEmpty()) {
            CTargetHandler* handler = target->GetCurrentFormat();
            QStringList names;
            for (int i = 0; handler && i < handler->GetProfileCount(); ++i) {
                names << handler->GetProfile(i).m_name;
                if (names.back().compare(profile, Qt::CaseInsensitive) == 0) {
                    handler->SelectProfile(i);
                    return true;
                }
            }
            *error = QStringLiteral("unknown profile \"%1\"; the profiles of \"%2\" are:\n  %3")
                         .arg(profile, handler ? handler->GetFormatName() : target->GetName(),
                             names.isEmpty() ? QStringLiteral("(none to choose)") : names.join(QStringLiteral("\n  ")));
            return false;
        }
        return true;
    }

    // The names the shell's completion offers (--complete=WHAT), one per line, each once, in the
    // order the program's boxes show them. Formats and profiles are those of the named target and
    // format, or of every target and format when none is named. 2 on an unknown WHAT.
    int PrintNames(const CExCommandLineInfo& commandLine)
    {
        const QString& what = commandLine.m_complete;
        if (what != QLatin1String("sources") && what != QLatin1String("targets") && what != QLatin1String("formats") && what != QLatin1String("profiles")) {
            std::fprintf(stderr, "%s: --complete takes targets, sources, formats or profiles\n", qPrintable(CStringTable::AppName()));
            return 2;
        }
        CQuillmoorDoc document;
        QStringList names;
        auto add = [&names](const QString& name) {
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        };
        for (const auto& device : document.GetDevices()) {
            if (what == QLatin1String("sources") || what == QLatin1String("targets")) {
                if (device->GetKind() == (what == QLatin1String("sources") ? kSourceDevice : kTargetDevice))
                    add(device->GetName());
                continue;
            }
            auto* target = dynamic_cast<CTargetDevice*>(device.get());
            if (!target || (!commandLine.m_sendTo.isEmpty() && target->GetName().compare(commandLine.m_sendTo, Qt::CaseInsensitive) != 0))
                continue;
            for (int i = 0; i < target->GetFormatCount(); ++i) {
                CTargetHandler* handler = target->GetFormat(i);
                if (what == QLatin1String("formats")) {
                    add(handler->GetFormatName());
                    continue;
                }
                if (!commandLine.m_format.isEmpty() && handler->GetFormatName().compare(commandLine.m_format, Qt::CaseInsensitive) != 0)
                    continue;
                for (int j = 0; j < handler->GetProfileCount(); ++j)
                    add(handler->GetProfile(j).m_name);
            }
        }
        for (const QString& name : names)
            std::printf("%s\n", EncodeFileName(name).constData());
        std::fflush(stdout);
        return 0;
    }

    const Guid MPEG2Decoder = CLSID_MPEG2Decoder;
    const Guid MPEG4Decoder = CLSID_MPEG4Decoder;
    const Guid H264Decoder = CLSID_H264Decoder;
} // namespace

CQuillmoorApp::CQuillmoorApp() = default;

CQuillmoorApp::~CQuillmoorApp()
{
    SetErrorSink(nullptr);
}

void CQuillmoorApp::RegisterDecoderPreferences()
{
    ComPtr<IDecoderPreferences> preferences;
    if (FAILED(CoCreateInstance(CLSID_DecoderPreferences, &preferences)))
        return;
    const std::pair<Guid, CLSID> table[] = {
        { MEDIASUBTYPE_MPEG1Video, MPEG2Decoder },
        { MEDIASUBTYPE_MPEG2_VIDEO, MPEG2Decoder },
        { MEDIASUBTYPE_MPEG1Packet, MPEG2Decoder },
        { Guid::FromFourCC("MMES"), MPEG2Decoder },
        { Guid::FromFourCC("dx50"), MPEG4Decoder },
        { Guid::FromFourCC("divx"), MPEG4Decoder },
        { Guid::FromFourCC("DIVX"), MPEG4Decoder },
        { Guid::FromFourCC("xvid"), MPEG4Decoder },
        { Guid::FromFourCC("mp4v"), MPEG4Decoder },
        { Guid::FromFourCC("mp4s"), MPEG4Decoder },
        { Guid::FromFourCC("H263"), MPEG4Decoder },
        { Guid::FromFourCC("H264"), H264Decoder },
        { Guid::FromFourCC("AVC1"), H264Decoder },
        { Guid::FromFourCC("avc1"), H264Decoder },
        { Guid::FromFourCC("VSSH"), H264Decoder },
        { Guid::FromFourCC("H264"), H264Decoder },
        { Guid::FromFourCC("X264"), H264Decoder },
        { MEDIASUBTYPE_AAC, CLSID_AACDecoder },
    };
    for (const auto& [subtype, decoder] : table)
        preferences->SetPreferredDecoder(subtype, decoder);
}

void CQuillmoorApp::ExcludeFromOutsideDecoder(const QString& executableName)
{
    CRegistry key;
    if (key.Open(QStringLiteral("Software\\GNU\\ffdshow"), false) != ERROR_SUCCESS)
        return;
    const QString blacklist = key.ReadString(QStringLiteral("blacklist"), QString());
    if (blacklist.isEmpty() || blacklist.contains(executableName))
        return;
    key.WriteString(QStringLiteral("blacklist"), blacklist + executableName + QLatin1Char(';'));
}

void CQuillmoorApp::ShowError(const QString& text, bool messageBox)
{
    if (m_headless)
        return; // standard error has it already
    // In front of the main window, so that it cannot drop behind it.
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top) && top->isVisible())
            window = top;
    if (messageBox)
        QMessageBox::critical(window, CStringTable::AppName(), text);
    else
        CErrorDialog::Report(text, window);
}

void CQuillmoorApp::ShowMissingComponent(const QString& text, const QString& downloadAddress)
{
    if (m_headless)
        return;
    CMissingComponentDlg dialog(text, downloadAddress);
    dialog.exec();
}

void CQuillmoorApp::ReportTransferError()
{
    vidlume::ShowError(CStringTable::Text(IDS_TRANSFER_ERROR), false);
}

bool CQuillmoorApp::LaunchCompanionEditor(const QString& path)
{
    return OpenMediaFileInEditor(path);
}

bool CQuillmoorApp::OpenHelp()
{
    const QString executable = CShell::GetExecutablePath();
    const QString base = executable.left(executable.lastIndexOf(QLatin1Char('.')) > executable.lastIndexOf(QLatin1Char('/'))
            ? executable.lastIndexOf(QLatin1Char('.'))
            : executable.size());
    for (const char* extension : { ".chm", ".pdf" }) {
        const QString manual = base + QLatin1String(extension);
        if (QFileInfo::exists(manual))
            return CShell::OpenDocument(manual);
    }
    // The user's guide: the README installed with the program, or beside the sources of a build.
    const QString folder = CShell::GetExecutableFolder();
    for (const QString& readme : { folder + QStringLiteral("/../share/doc/vidlume/README.md"), folder + QStringLiteral("/../README.md"),
             folder + QStringLiteral("/../../README.md"), folder + QStringLiteral("/../../../README.md") }) {
        if (QFileInfo(readme).isFile() && CShell::OpenDocument(QFileInfo(readme).canonicalFilePath()))
            return true;
    }
    // F1 that does nothing leaves the user guessing.
    vidlume::ShowError(QStringLiteral("The manual could not be opened on this desktop. In a terminal, \"man vidlume\" shows it."), false);
    return false;
}

bool CQuillmoorApp::OpenDocumentFile(CQuillmoorDoc& document, const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = QFileInfo::exists(path) ? file.errorString() : QStringLiteral("The file does not exist.");
        vidlume::ShowError(QStringLiteral("Failed to open document.\n%1\n%2").arg(path, reason), true);
        return false;
    }
    document.SetPathName(QFileInfo(path).absoluteFilePath());
    return true;
}

bool CQuillmoorApp::InstallUpdate(CQuillmoorDoc& document, const QString& setupPath, const std::function<bool(const QString&)>& open)
{
    // Ending the program ends its transfers: the user says whether that is fine, as on closing.
    if (!document.CanCloseFrame()) {
        vidlume::ShowError(QStringLiteral("The new setup program has been saved as %1. Open it to install the new build once the transfers are done.")
                               .arg(setupPath),
            true);
        return false;
    }
    if (open(setupPath))
        return true;
    vidlume::ShowError(QStringLiteral("The new setup program has been saved as %1, but no program on this desktop opens it.").arg(setupPath), true);
    return false;
}

int CQuillmoorApp::RunCommandLine(const CExCommandLineInfo& commandLine)
{
    auto usageError = [](const QString& text) {
        std::fprintf(stderr, "%s: %s\n%s", qPrintable(CStringTable::AppName()), qPrintable(text), qPrintable(CExCommandLineInfo::Usage()));
        return 2;
    };
    // Scripts read what happened on standard error, whatever the screen shows.
    SetErrorEcho(true);
    CQuillmoorDoc document;
    document.SetConsoleReport(true);

    // The check for a newer build runs beside the transfer, on the same event loop, and says what
    // it finds in one line on standard error: a script never waits on a dialog, and the program
    // never waits for the answer at its end (the check dies with it). A list is read by scripts
    // in a blink and needs no check.
    CUpdateDlg update;
    if (m_updateCheck && !commandLine.m_list) {
        update.SetConsoleReport(true);
        update.CheckForUpdate([](bool) {});
    }

    const QString sourceName = commandLine.m_source.isEmpty() ? QStringLiteral("My Computer") : commandLine.m_source;
    auto* source = dynamic_cast<CSourceDevice*>(document.FindDeviceByName(sourceName, kSourceDevice));
    if (!source) {
        QStringList names;
        for (const auto& device : document.GetDevices())
            if (device->GetKind() == kSourceDevice)
                names << device->GetName();
        return usageError(QStringLiteral("no source is called \"%1\"; the sources are:\n  %2").arg(sourceName, names.join(QStringLiteral("\n  "))));
    }
    QList<CSourceItem> items;
    QString error;
    if (commandLine.m_noLookup)
        CMusicBrainzLookup::DisableForThisRun();
    // A target that writes onto a stick takes the drive switch for the stick.
    QString sourceDrive = commandLine.m_drive;
    auto* stickTarget = commandLine.m_list ? nullptr : dynamic_cast<CNetbookTgtDev*>(document.FindDeviceByName(commandLine.m_sendTo, kTargetDevice));
    if (stickTarget && !sourceDrive.isEmpty()) {
        if (!stickTarget->SelectDrive(sourceDrive, &error))
            return usageError(error);
        sourceDrive.clear();
    }
    if (!commandLine.m_search.isEmpty() && !source->SetCommandLineSearch(commandLine.m_search, &error))
        return usageError(error);
    if (!source->GetCommandLineItems(sourceDrive, commandLine.m_files, commandLine.m_list, &items, &error))
        return usageError(error);
    if (!commandLine.m_items.isEmpty()) {
        QList<CSourceItem> chosen;
        for (int position : commandLine.m_itemPositions) {
            if (position > items.size())
                return usageError(QStringLiteral("there is no item %1: \"%2\" lists %3").arg(position).arg(sourceName).arg(items.size()));
            chosen << items[position - 1];
        }
        items = chosen;
    }

    if (commandLine.m_list) {
        // One line per item: its position, then the list's text on one line.
        int position = 0;
        for (const CSourceItem& item : items) {
            QString text = item.text;
            text.replace(QLatin1Char('\t'), QLatin1String(" | ")).replace(QLatin1Char('\n'), QLatin1String(" | "));
            std::printf("%d\t%s\n", ++position, EncodeFileName(text).constData());
        }
        std::fflush(stdout);
        return 0;
    }

    auto* target = dynamic_cast<CTargetDevice*>(document.FindDeviceByName(commandLine.m_sendTo, kTargetDevice));
    if (target && !SelectFormatAndProfile(target, commandLine.m_format, commandLine.m_profile, &error))
        return usageError(error);
    QStringList paths;
    for (const CSourceItem& item : items)
        paths << item.path;
    if (!target || !document.SendTo(commandLine.m_sendTo, paths, source)) {
        vidlume::ShowError(CStringTable::ReplaceAppName(CStringTable::Format(IDS_SEND_FAILED, commandLine.m_sendTo)), true);
        return 1;
    }
    // Every item given must have become a converted file, and have got where the target takes it
    // (onto the player); a folder with nothing in it converts nothing.
    const bool allConverted = document.GetFailedCount() == 0 && document.GetSucceededCount() == paths.size() && !paths.isEmpty();
    return allConverted && document.GetHandOverFailedCount() == 0 ? 0 : 1;
}

int CQuillmoorApp::Run(QApplication&, const QStringList& arguments)
{
    m_headless = QGuiApplication::platformName() == QLatin1String("offscreen");
    SetErrorSink(this);

    CSettingsStore::SetRegistryRoot(QString::fromLatin1(kCompanyKey), CStringTable::AppName());
    RegisterComponents();
    RegisterDecoderPreferences();
    ExcludeFromOutsideDecoder(QFileInfo(CShell::GetExecutablePath()).fileName());

    CExCommandLineInfo commandLine;
    if (!commandLine.Parse(arguments)) {
        std::fprintf(stderr, "%s: %s\n%s", qPrintable(CStringTable::AppName()), qPrintable(commandLine.m_error), qPrintable(CExCommandLineInfo::Usage()));
        return 2;
    }
    if (!commandLine.m_complete.isEmpty())
        return PrintNames(commandLine);
    m_updateCheck = CSettingsStore::GetProfileInt(QStringLiteral("General"), QStringLiteral("UpdateCheck"), 1) != 0;

    if (!commandLine.m_sendTo.isEmpty() || commandLine.m_list)
        return RunCommandLine(commandLine);

    if (m_headless) {
        // An invisible window would wait forever for a user who cannot see it.
        std::fprintf(stderr,
            "%s: the main window needs a display. To convert files without one, name a target:\n"
            "  vidlume -sendto=\"My Computer\" FILE...\n",
            qPrintable(CStringTable::AppName()));
        return 2;
    }
    CQuillmoorDoc document;
    if (!commandLine.m_files.isEmpty() && !OpenDocumentFile(document, commandLine.m_files.front()))
        return 1;
    // The splash window stands while the window and its pages are built, and closes itself. (It
    // comes after the file check, so it never covers that message.)
    CSplashScreen splash(CSplashScreen::IDD_SPLASH);
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    splash.StartCloseTimer(CSplashScreen::kSplashMs);
    CMainFrame frame(&document);
    frame.show();
    // The check for a newer build runs beside the window: a slow or absent network never holds
    // it. When a newer build is announced, the dialog offers it; once its setup program is
    // downloaded, that is opened and the program ends so that it can be installed (asking
    // first, as closing does, when that would end transfers).
    CUpdateDlg update(&frame);
    if (m_updateCheck) {
        update.CheckForUpdate([this, &update, &document](bool newer) {
            if (!newer)
                return;
            QTimer::singleShot(0, &update, [this, &update, &document] {
                // The desktop's own handler for the file's type opens it (no shell in between).
                if (update.exec() == QDialog::Accepted
                    && InstallUpdate(document, update.GetDownloadPath(), [](const QString& path) { return CShell::OpenDocument(path); })) {
                    QCoreApplication::exit(0);
                    return;
                }
                m_updateCheck = CSettingsStore::GetProfileInt(QStringLiteral("General"), QStringLiteral("UpdateCheck"), 1) != 0;
            });
        });
    }
    return QApplication::exec();
}

} // namespace vidlume
