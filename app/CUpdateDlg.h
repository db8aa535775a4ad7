#pragma once
// The check for a newer build of the program, and the dialog that offers it. The update notice is
// an XML document at the update address ("General"/"UpdateAddress"); its "build" elements name a
// language, a build number and the address of the setup program. When the notice lists, for the
// program's language, a build newer than the running one, the dialog offers to download it (with
// a progress bar), to open the address in the web browser, or to carry on.
//
// All network traffic runs on the event loop, never waiting in the window's thread: the check
// reports through a callback, the download through the dialog's timer. A request that makes no
// progress for its time-out (10 s for the notice, 30 s during the download) ends as failed.

#include "ui/CBaseDialog.h"

#include <QFile>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vidlume {

class CHyperLink;

class CUpdateDlg final : public CBaseDialog {
    Q_OBJECT
public:
    explicit CUpdateDlg(QWidget* parent = nullptr);
    ~CUpdateDlg() override;

    // What one reading of a notice found for the language: the newest matching build (-1 when
    // none), its setup address and date.
    struct Notice {
        int buildNumber = -1;
        QString setupAddress;
        QString date;
    };
    // Reads a notice: the root's first "build" element and every element after it; a later
    // element of the language overrides an earlier one. Elements without a number are passed
    // over. False when the text is no XML with a root element.
    static bool ParseNotice(const QByteArray& text, const QString& language, Notice* notice);
    // The running program's build: the fourth number of its version.
    static int GetRunningBuild();
    // Where the notice is read from: "General"/"UpdateAddress", or the project's own address.
    static QString GetNoticeAddress();

    // Reads the notice; done(true) when it announces a build newer than the running one (the
    // dialog then knows its setup address), done(false) otherwise. A notice that cannot be read
    // shows message 307 first. Returns at once.
    void CheckForUpdate(std::function<void(bool newer)> done);
    // The same, with the build it compares against (tests).
    void CheckForUpdate(int runningBuild, std::function<void(bool newer)> done);

    const Notice& GetNotice() const { return m_notice; }
    // Where the setup program is written; set when the download starts.
    const QString& GetDownloadPath() const { return m_downloadPath; }
    QCheckBox* GetCheckBox() const { return m_checkBox; }
    QPushButton* GetDownloadButton() const { return m_download; }
    QProgressBar* GetProgressBar() const { return m_progress; }

    // The time-outs without progress, in milliseconds (tests shorten them).
    static void SetTimeouts(int noticeMs, int downloadMs);

    void OnDownloadNow();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnTimer();
    void OnDownloadData();
    void OnDownloadFinished();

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
    QFile m_file;
};

} // namespace vidlume
