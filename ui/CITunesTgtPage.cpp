#include "CITunesTgtPage.h"

#include "devices/CBaseDevice.h"
#include "devices/CITunesTgtDev.h"
#include "devices/IDeviceDocument.h"
#include "res/CStringTable.h"
#include "ui/CExStatic.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CShellFolder.h"

#include <QAbstractItemView>
#include <QDir>

namespace vidlume {

namespace {
    constexpr int IDC_CONTENT_LABEL = 1020, IDC_LIST = 1044;
}

CITunesTgtPage::CITunesTgtPage(CBaseDevice* device) : CDevicePage(device) { }

void CITunesTgtPage::OnInitDialog()
{
    CDevicePage::OnInitDialog();
    resize(DialogRect(0, 0, 388, 237).size());
    m_label = new CExStatic(this);
    m_label->setText(CStringTable::DialogText(360, IDC_CONTENT_LABEL));
    PlaceControl(m_label, IDC_CONTENT_LABEL, 7, 9, 374, 8);
    m_list = new CMediaListCtrl(this);
    m_list->SetShowFolders(false);
    m_list->SetShowAudio(true);
    m_list->SetShowVideo(true);
    m_list->SetCheckBoxes(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 19, 374, 211);
    AddAnchor(IDC_CONTENT_LABEL, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    connect(m_list, &CMediaListCtrl::Notify, this, [this](int code) {
        if (code == MLN_DELETED || code == MLN_RENAMED) {
            if (IDeviceDocument* document = GetDocument())
                document->BroadcastEvent(kFolderFilesChanged, nullptr);
        }
    });
}

void CITunesTgtPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    if (m_label)
        m_label->SetEraseHandler(painter);
}

void CITunesTgtPage::Relist()
{
    if (!m_list)
        return;
    const QString path = static_cast<CITunesTgtDev*>(GetDevice())->GetOutputFolder();
    QDir().mkpath(path);
    const CNameSpaceItem folder = CShellFolder::FromPath(path);
    m_list->FillFromFolder(&folder.GetList());
}

void CITunesTgtPage::OnFirstShow()
{
    Relist();
}

void CITunesTgtPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    // Files deleted or renamed in another page's list of the same folder count as well.
    if (code == kTaskFinished || code == kTaskAborted || code == kFolderFilesChanged)
        Relist();
}

} // namespace vidlume
