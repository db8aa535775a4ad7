#pragma once
// The page of the iPad, iPod and iPhone targets (one page per device): what the shared output
// folder holds, listed again whenever a transfer ends.

#include "ui/CDevicePage.h"

namespace vidlume {

class CExStatic;
class CITunesTgtDev;
class CMediaListCtrl;

class CITunesTgtPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CITunesTgtPage(CBaseDevice* device);

    int GetTemplateID() const override { return 360; }
    void SetEraseHandler(CEraseHandler* painter) override;
    void OnFirstShow() override;
    // A task finished or aborted, or files of a listed folder changed: the folder is listed again.
    void OnDocumentEvent(int code, CTranscodeTask* task) override;

    CMediaListCtrl* GetMediaList() const { return m_list; }

protected:
    void OnInitDialog() override;

private:
    void Relist();

    CExStatic* m_label = nullptr;
    CMediaListCtrl* m_list = nullptr;
};

} // namespace vidlume
