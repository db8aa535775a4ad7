#pragma once
// The video DVD's page: the optical drive box and one row per title of the disc in it. The user
// marks titles to transfer and opens a title's properties (sound, subtitles, start and stop,
// with a preview) by double-click or from the context menu. The disc is read off the window's
// thread: a slow or scratched disc never freezes the window.

#include "ui/CDevicePage.h"
#include "ui/CDiscReading.h"

class QComboBox;

namespace vidlume {

class CExStatic;
class CMediaListCtrl;
class CVideoDVDSrcDev;

class CVideoDVDSrcPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CVideoDVDSrcPage(CBaseDevice* device);

    int GetTemplateID() const override { return 107; }
    void SetEraseHandler(CEraseHandler* painter) override;
    void OnFirstShow() override;
    void OnDocumentEvent(int code, CTranscodeTask* task) override;
    void GetCheckedItems(QList<int>* rows, bool ask) override;
    void UncheckAll() override;

    // Fills the drive box and reads the selected drive's disc.
    void RefreshDisc();
    // Lists the device's titles; the marks of the rows stay when it is the disc listed before.
    void ListTitles(bool keepMarks);
    // The line under the list: what the drive holds when it is no video DVD, or what could not
    // be read of the disc.
    QString GetStatusText() const;
    // Whether a title's properties dialog is open (the disc is then read again after it).
    bool IsEditing() const { return m_editing; }
    // The properties of the first selected title; nothing without one.
    void ShowSelectedTitleProperties();
    // Whether a disc is being read now; the list shows the titles once it is done.
    bool IsReading() const { return m_reading.IsRunning(); }

    CMediaListCtrl* GetMediaList() const { return m_list; }
    QComboBox* GetDriveBox() const { return m_drives; }

signals:
    // A reading of the disc has ended and its titles are listed.
    void DiscRead();

protected:
    void OnInitDialog() override;

private:
    CVideoDVDSrcDev* GetVideoDevice() const;
    void FillDriveBox();
    void ReadSelectedDisc();
    void ShowStatus();
    void OnDriveChanged(int index);
    void OnListNotify(int code);
    void ShowTitleMenu();

    CExStatic* m_driveLabel = nullptr;
    CExStatic* m_titlesLabel = nullptr;
    CExStatic* m_status = nullptr;
    QComboBox* m_drives = nullptr;
    CMediaListCtrl* m_list = nullptr;
    CDiscReading m_reading;
    bool m_editing = false;
    bool m_refreshPending = false;
};

} // namespace vidlume
