#pragma once
// The audio CD source's page: the CD drive box and the list of the disc's tracks with their
// durations, marked for a transfer with their check boxes. A double-click plays the track with
// the desktop's player for CD audio. Drives and discs are listed again when a device arrives or
// goes; the marks stay on their positions across a new reading.

#include "ui/CDevicePage.h"
#include "ui/CDiscReading.h"

#include <functional>

class QComboBox;

namespace vidlume {

class CAudioCDSrcDev;
class CExStatic;
class CMediaListCtrl;

class CAudioCDSrcPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CAudioCDSrcPage(CBaseDevice* device);

    int GetTemplateID() const override { return 394; }
    void SetEraseHandler(CEraseHandler* painter) override;
    void OnFirstShow() override;
    void OnDocumentEvent(int code, CTranscodeTask* task) override;
    void GetCheckedItems(QList<int>* rows, bool ask) override;
    void UncheckAll() override;

    void FillDriveBox();
    void FillTrackList();
    // Reads the selected drive's disc on a worker (a disc spinning up never holds the window)
    // and lists its tracks when done; only the newest reading is taken.
    void ReadSelectedDisc();
    bool IsReading() const { return m_reading.IsRunning(); }
    // What a double-click on the track at the position opens: on a real drive the desktop's CD
    // address of the track ("cdda://sr0/Track 1.wav", which the desktop's CD audio handler
    // plays); an image has no such address, so the image file itself. Empty when there is no drive.
    QString GetTrackAddress(int position) const;
    // Replaces the desktop's opening (tests).
    void SetOpener(std::function<bool(const QString&)> open) { m_open = std::move(open); }

    QComboBox* GetDriveBox() const { return m_drives; }
    CMediaListCtrl* GetMediaList() const { return m_list; }

protected:
    void OnInitDialog() override;

signals:
    // A reading of the disc has ended and its tracks are listed.
    void DiscRead();

private:
    CAudioCDSrcDev* Device() const;
    void OnDriveChanged(int index);
    void OnListNotify(int code);

    CExStatic* m_driveLabel = nullptr;
    CExStatic* m_heading = nullptr;
    QComboBox* m_drives = nullptr;
    CMediaListCtrl* m_list = nullptr;
    std::function<bool(const QString&)> m_open;
    CDiscReading m_reading;
};

} // namespace vidlume
