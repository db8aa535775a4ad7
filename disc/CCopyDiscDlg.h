#pragma once
// Copies a video DVD onto a blank disc: every file of the disc in the chosen drive goes into the
// burner device's staging folder, then the engine burns that folder as a video DVD onto the
// disc in the chosen burner. One bar shows both halves: the copy fills it to 50, the burn to 100.
//
// The source drive is a drive of the drive table: a mounted disc or a folder is copied whole,
// every folder of it included; a disc image or a disc that is not mounted is read with
// libdvdread, which reaches the files of its VIDEO_TS folder (its AUDIO_TS stays empty). VOB
// files of the VIDEO_TS folder are read through the DVD title source, which refuses scrambled
// data rather than copy what no player could use.
//
// Before a byte is copied, the copy is refused (and the dialog stays) when the burner would write
// into what is read (its disc is a file inside the source or the staging folder, or the source
// image itself), when the staging folder's file system has no room for the disc's files, or when
// the target drive's disc is too small for them (a blank disc the engine can measure, or a file
// disc's file system, shared with the staging folder when they are on the same one).
//
// The copy runs on a thread of the dialog's own; the dialog's 100 ms timer follows it. Cancel
// asks the copy to stop after the block it is writing; the dialog stays open, its buttons off,
// until the thread has stopped, and ends with IDCANCEL then. Whatever way the dialog goes, the
// thread is stopped and joined before the dialog is gone. A copy that fails or is cancelled
// removes the file it was writing; the files it completed stay in the staging folder until the
// next copy empties it.
//
// The burn names the disc as the source disc is named. "Abort" while it runs stops it; the dialog
// stays until the engine has stopped, says so, and ends with IDCANCEL. A burn that succeeds
// empties the staging folder and is reported before the dialog ends with IDOK; one that fails
// shows the engine's reason and ends with IDCANCEL.

#include "platform/com/HResult.h"
#include "ui/CBaseDialog.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QComboBox;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vidlume {

class CBurnerDevice;
class CDvdVolume;
class CVideoDVDSrcDev;

class CCopyDiscDlg final : public CBaseDialog {
    Q_OBJECT
public:
    // Neither device is owned; both outlive the dialog.
    CCopyDiscDlg(CVideoDVDSrcDev* dvd, CBurnerDevice* burner, QWidget* parent = nullptr);
    // Stops the copy and waits for its thread (it ends after the block it is writing).
    ~CCopyDiscDlg() override;

    // "Start": checks the source and starts the copy. Message 305 when the source drive holds
    // no video DVD; the dialog then stays as it was.
    void OnStart();
    // "Cancel" / "Abort", Escape and closing the window: see the top of this file.
    void reject() override;
    // One tick of the timer (public so that the copy and the burn can be followed step by step).
    void OnTimer();

    // Called on the copy thread after each block is written; tests hold the copy there.
    void SetBlockHook(std::function<void()> hook) { m_blockHook = std::move(hook); }
    // Whether the copy thread exists (running, or finished and not yet collected by the timer).
    bool IsCopying() const { return m_worker.joinable(); }
    // Whether the dialog is following a burn it started.
    bool IsBurning() const { return m_state == State::Burning; }
    bool IsCancelRequested() const { return m_cancel.load(); }

    QComboBox* GetSourceBox() const { return m_sourceBox; }
    QComboBox* GetTargetBox() const { return m_targetBox; }
    QProgressBar* GetProgressBar() const { return m_progress; }
    QPushButton* GetStartButton() const { return m_start; }
    QPushButton* GetCancelButton() const { return m_cancelButton; }

private:
    enum class State { Idle, Copying, WaitingForMedium, Burning };
    struct Entry;

    // The copy thread's work; its result in m_result, then m_finished.
    void CopyThread();
    HRESULT CopyDisc();
    void ListSource(std::vector<Entry>* entries);
    // Whether the staging folder and the target disc have room for the entries; the reason in
    // m_refusal when not.
    bool CheckRoom(const std::vector<Entry>& entries);
    HRESULT CopyFile(const Entry& entry, std::vector<uint8_t>* buffer);
    void CountBlock(uint32_t size);

    void StartBurn();
    // Ejects the burner drive's medium and asks for a blank disc until the drive has one.
    // False when the user gives up.
    bool WaitForBlankMedium(const QString& drive);
    void BackToIdle();

    CVideoDVDSrcDev* m_dvd;
    CBurnerDevice* m_burner;
    // Set on the window's thread before the copy thread starts; only read while it runs.
    QString m_sourceRoot;
    QString m_stagingPath;
    QString m_targetDrive; // "H:"
    QString m_targetFile;  // the file a burner whose disc is a file writes; else empty
    QString m_volumeName;  // the source disc's label; the copy thread sets an image's or device's
    bool m_sourceIsFolder = false;
    std::unique_ptr<CDvdVolume> m_volume; // the source when it is no folder; the copy thread's
    std::function<void()> m_blockHook;
    QString m_errorDetail; // the copy thread's words on its failure; read once it has ended
    QString m_refusal;     // why the copy thread would not copy (S_FALSE); read once it has ended

    std::atomic<uint64_t> m_total { 0 };
    std::atomic<uint64_t> m_copied { 0 };
    std::atomic<HRESULT> m_result { S_OK };
    std::atomic<bool> m_cancel { false };
    std::atomic<bool> m_finished { false };
    std::thread m_worker;

    State m_state = State::Idle;
    bool m_closing = false;       // Cancel came while the copy or the burn ran: end once it has stopped
    QComboBox* m_sourceBox;
    QComboBox* m_targetBox;
    QProgressBar* m_progress;
    QPushButton* m_start;
    QPushButton* m_cancelButton;
    QTimer* m_timer;
};

} // namespace vidlume
