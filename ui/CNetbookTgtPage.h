#pragma once
// The netbook target's page: the USB stick to write to (the removable drives; the one chosen
// stays chosen while it is there, and the first one is chosen when it goes), the MPEG-4 profile,
// and what the stick holds.

#include "ui/CDevicePage.h"

class QComboBox;

namespace vidlume {

class CExStatic;
class CMediaListCtrl;
class CNetbookTgtDev;

class CNetbookTgtPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CNetbookTgtPage(CBaseDevice* device);

    int GetTemplateID() const override { return 397; }
    void SetEraseHandler(CEraseHandler* painter) override;
    void OnFirstShow() override;
    void OnDocumentEvent(int code, CTranscodeTask* task) override;
    // The root of the drive the box shows; empty while it shows none.
    QString GetFolderPath() const override;

    QComboBox* GetDriveBox() const { return m_drives; }
    QComboBox* GetProfileBox() const { return m_profiles; }
    CMediaListCtrl* GetMediaList() const { return m_list; }

protected:
    void OnInitDialog() override;

private:
    CNetbookTgtDev* GetTargetDevice() const;
    void FillDrives();
    void FillProfiles();
    void ListSelectedDrive();
    void OnProfileChanged(int index);

    QComboBox* m_drives = nullptr;
    QComboBox* m_profiles = nullptr;
    CMediaListCtrl* m_list = nullptr;
    CExStatic* m_labels[3] = {};
};

} // namespace vidlume
