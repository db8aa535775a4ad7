#pragma once
// The application: prepares the process (settings, components, decoder preferences), then either
// transfers the files of the command line to the named target with only the task list on screen,
// or runs the main window. Also the application's error reporting and the companion editor.

#include "platform/errors/ErrorReporting.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QApplication;

namespace vidlume {

class CExCommandLineInfo;
class CQuillmoorDoc;

class CQuillmoorApp final : public IErrorSink {
public:
    CQuillmoorApp();
    ~CQuillmoorApp() override;

    // Start-up in order; returns the process's exit status. In the command-line transfer it is 0
    // only when every file was converted.
    int Run(QApplication& app, const QStringList& arguments);

    // IErrorSink: message boxes and the error window, or standard error without a screen.
    void ShowError(const QString& text, bool messageBox) override;
    void ShowMissingComponent(const QString& text, const QString& downloadAddress) override;

    static void ReportTransferError();

    // Starts the companion video editor with the file (or none); waits a bounded time for it.
    static bool LaunchCompanionEditor(const QString& path);
    // The manual beside the program: base name + ".chm" or ".pdf".
    static bool OpenHelp();

    // A file named on the command line of the normal start becomes the document's path, as
    // opening a document does: false (reported) when it cannot be opened for reading.
    static bool OpenDocumentFile(CQuillmoorDoc& document, const QString& path);

    // Decoder preferences for the graph's intelligent connect, in the order they are given.
    static void RegisterDecoderPreferences();
    // Keeps the outside decoder's settings from listing this program.
    static void ExcludeFromOutsideDecoder(const QString& executableName);

    // The setup program of a newer build has been downloaded: it is opened (open is the
    // desktop's handler for its type; tests put their own), and the program is to end so that it
    // can be installed. With transfers running or waiting, the document's close prompt asks
    // first, as closing the window does; staying keeps the program running and says where the
    // setup program is. True when the program is to end now.
    static bool InstallUpdate(CQuillmoorDoc& document, const QString& setupPath, const std::function<bool(const QString&)>& open);

    // The update-check setting.
    bool m_updateCheck = true;

private:
    // The command line's transfer or list, with only the task list on screen.
    int RunCommandLine(const CExCommandLineInfo& commandLine);

    bool m_headless = false;
};

} // namespace vidlume
