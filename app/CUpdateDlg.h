#pragma once
// The check for a newer build of the program, and the dialog that offers it. The update notice is
// an XML document at the update address ("General"/"UpdateAddress"); its "build" elements name a
// language, a build number and the address of the setup program. When the notice lists, for the
// program's language, a build newer than the running one, the dialog offers to download it (with
// a progress bar), to open the address in the web browser, or to carry on.
//
// Setup programs are only downloaded over https, and only kept when they arrived whole: as many
// bytes as the server announced and, when the notice gives one, the SHA-256 it names. Anything
// else is removed before the dialog ends.
//
// All network traffic runs on the event loop, never waiting in the window's thread: the check
// reports through a callback, the download through the dialog's timer. The notice comes through
// the shared fetcher, with its bounds on the whole answer's time and size (see CHttpFetcher); the
// download ends as failed when it makes no progress for 30 s. Destroying the dialog ends its
// requests and removes an unfinished download.
//
// A notice that cannot be read is the user's concern only when the computer has no network at
// all: then message 307 asks them to connect it. Any other failure (a server that is down, a
// notice that has moved) is no business of the user's: nothing in the window, one line on
// standard error in a run without windows.

#include "app/UpdateNotice.h"
#include "ui/CBaseDialog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vidlume {

class CHttpFetcher;
class CHyperLink;

class CUpdateDlg final : public CBaseDialog {
    Q_OBJECT
public:
    explicit CUpdateDlg(QWidget* parent = nullptr);
    ~CUpdateDlg() override;

    using Notice = UpdateNotice;
    // See ParseUpdateNotice.
    static bool ParseNotice(const QByteArray& text, const QString& language, Notice* notice)
    {
        return ParseUpdateNotice(text, language, notice);
    }
    // The running program's build: the fourth number of its version.
    static int GetRunningBuild();
    // Where the notice is read from: "General"/"UpdateAddress", or the project's own address.
    static QString GetNoticeAddress();

    // Reads the notice; done(true) when it announces a build newer than the running one with a
    // web address for its setup program (the dialog then knows it), done(false) otherwise. A
    // notice that cannot be read while the computer has no network says message 307 first, at
    // most once a day (the last time is "General"/"LastConnectionNotice"). Returns at once; done
    // is never called once the dialog is gone.
    void CheckForUpdate(std::function<void(bool newer)> done);
    // The same, with the build it compares against (tests).
    void CheckForUpdate(int runningBuild, std::function<void(bool newer)> done);

    // A run without windows: message 307, a check that failed otherwise and the news of a newer
    // build go to standard error as one line each, never into a window.
    void SetConsoleReport(bool console) { m_console = console; }

    // Whether the computer has a network, asked when a check fails: the system's network
    // information by default (HasNetwork); tests put their own answer.
    void SetNetworkCheck(std::function<bool()> hasNetwork) { m_hasNetwork = std::move(hasNetwork); }
    // False only when the system's network information knows that no network is connected.
    static bool HasNetwork();

    const Notice& GetNotice() const { return m_notice; }
    // Where the setup program is written; set when the download starts.
    const QString& GetDownloadPath() const { return m_downloadPath; }
    QCheckBox* GetCheckBox() const { return m_checkBox; }
    QPushButton* GetDownloadButton() const { return m_download; }
    QProgressBar* GetProgressBar() const { return m_progress; }

    // The download's time-out without progress, in milliseconds (tests shorten it). The notice's
    // bounds are the fetcher's.
    static void SetDownloadTimeout(int milliseconds);

    // Starts the download; over anything but https it refuses, says why and leaves the dialog
    // open (the browser link still works).
    void OnDownloadNow();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnTimer();
    void OnDownloadData();
    void OnDownloadFinished();
    void ReportFailedCheck(const QString& reason);
    // Ends the request and deletes what it left, unless the download finished sound.
    void DiscardDownload();

    QProgressBar* m_progress = nullptr;
    bool m_failed = false;
    bool m_done = false;
    bool m_downloading = false;
    Notice m_notice;
    QString m_downloadPath;
    quint64 m_size = 4096; // 100 % of the bar; never zero
    quint64 m_received = 0;
    QCheckBox* m_checkBox = nullptr;
    CHyperLink* m_link = nullptr;
    QPushButton* m_download = nullptr;
    QTimer* m_timer = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    CHttpFetcher* m_fetcher = nullptr;
    std::function<bool()> m_hasNetwork;
    QFile m_file;
    QCryptographicHash m_hash { QCryptographicHash::Sha256 };
    QLabel* m_browserOnly = nullptr;
    bool m_console = false;
};

} // namespace vidlume
