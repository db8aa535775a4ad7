#pragma once
// The video extractor program (yt-dlp) that finds and downloads the videos of web pages and
// searches: which one to run, and the argument lists of its three uses. Every list starts with
// --ignore-config (a user's configuration may hold --exec and friends) and --no-exec, and ends
// with "--" and the one address or search, so that nothing the user typed is read as an option.
//
// The program is the one the setting "Extractor" of "General" names (a path, or a name looked up
// on PATH), else the yt-dlp found first on PATH.

#include <QString>
#include <QStringList>

namespace vidlume {

class CVideoExtractor {
public:
    // The program to run, or empty with the reason (and what to install) in words.
    static QString FindProgram(QString* why = nullptr);
    // "yt-dlp 2023.03.04" for --version: the program's path and what its --version says, or why
    // there is none. Waits for the program, at most a few seconds.
    static QString Describe();

    // Only http:// and https:// addresses with a host are given to the program.
    static bool IsWebAddress(const QString& text);

    // A page address (a video, a playlist, a media file): entries start to start + count - 1.
    static QStringList ListArguments(const QString& address, int start, int count);
    // The service's search: results start to start + count - 1.
    static QStringList SearchArguments(const QString& query, int start, int count);
    // Downloads the video of an address into folder, with progress lines (DownloadProgressTemplate)
    // and, at the end, one line "[file] PATH" naming the file it made.
    static QStringList DownloadArguments(const QString& address, const QString& folder);
};

} // namespace vidlume
