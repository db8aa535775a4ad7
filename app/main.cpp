// Vidlume's entry point. Without a display it runs on Qt's offscreen platform, so the
// command-line transfer also works on a machine without a screen.

#include "app/CQuillmoorApp.h"
#include "platform/files/CPartialFiles.h"
#include "platform/files/FileNames.h"
#include "platform/net/CVideoExtractor.h"
#include "platform/settings/CSettingsStore.h"
#include "res/CStringTable.h"

#include <QApplication>

extern "C" {
#include <libavutil/log.h>
}

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
    // The X server of DISPLAY answers and lets us in. (Our toolkit build draws through X; a
    // Wayland desktop runs its X server for it.)
    bool DisplayReachable()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return false;
        xcb_connection_t* connection = xcb_connect(display, nullptr);
        const bool reachable = connection && !xcb_connection_has_error(connection);
        if (connection)
            xcb_disconnect(connection);
        return reachable;
    }
} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("Vidlume %s\n", VIDLUME_VERSION);
            // The video extractor the online video source runs (the setting Extractor names it).
            vidlume::CSettingsStore::SetRegistryRoot(QStringLiteral("Norvex"), vidlume::CStringTable::AppName());
            std::printf("Extractor: %s\n", vidlume::EncodeFileName(vidlume::CVideoExtractor::Describe()).constData());
            return 0;
        }
    }
    // No screen we can reach - none named, or one named but unreachable (a session over ssh, a
    // job from cron) - is the offscreen platform, not an abort in the toolkit.
    if (!std::getenv("QT_QPA_PLATFORM") && !DisplayReachable()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Without a screen, standard error is the program's voice: only its own lines and real
        // errors go there, not the toolkit's remarks about the missing screen.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        });
    }
    // A conversion cut short by a terminal or a service manager leaves no partial file, and a
    // reader that stops reading our standard error does not end the program.
    vidlume::CPartialFiles::InstallSignalCleanup();
    // The libraries' progress remarks are not for users; their errors are.
    av_log_set_level(AV_LOG_ERROR);

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCoreApplication::setApplicationName(vidlume::CStringTable::AppName());
    QCoreApplication::setOrganizationName(QStringLiteral("Norvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIDLUME_VERSION));

    // The toolkit has taken its own switches out of argv by now. The rest are read as the bytes
    // they are, so a file name that is not UTF-8 still names its file.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(vidlume::DecodeFileName(QByteArray(argv[i])));
    vidlume::CQuillmoorApp application;
    return application.Run(app, arguments);
}
