#pragma once
// The page of the iPad, iPod and iPhone targets (one page per device): what the shared output
// folder holds, listed again whenever a transfer ends, and under it whether a player is connected
// (its name and free space; without one, that the files stay in the folder) and what the last
// copy onto the player did. When a player is connected (shown first, or arriving) and files of
// the folder did not get onto a player before, the page offers to copy them; each file is offered
// once a run.

#include "ui/CDevicePage.h"

#include <functional>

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
    CExStatic* GetPlayerLine() const { return m_player; }
    // Asks the user the question given (yes: true); a message box unless replaced (tests).
    void SetAsker(std::function<bool(const QString&)> ask) { m_ask = std::move(ask); }

protected:
    void OnInitDialog() override;

private:
    void Relist();
    void ShowPlayer();
    void OfferFilesNotOnPlayer();

    CExStatic* m_label = nullptr;
    CExStatic* m_player = nullptr;
    CMediaListCtrl* m_list = nullptr;
    std::function<bool(const QString&)> m_ask;
};

} // namespace vidlume
