/*
 * Builds the page's label, media list and player line, keeps the list showing the device's output
 * folder and the line showing either the connected player's name and free space or the folder the
 * files stay in, and offers to hand over files the device reports as not on the player.
 * OnInitDialog must run first: Relist, ShowPlayer and OfferFilesNotOnPlayer all return early while
 * their widgets are still null. OnFirstShow runs the three steps in that order, and each document
 * event picks which of them run again.
 */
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
#include <QLocale>
#include <QMessageBox>
#include <QStorageInfo>

namespace vidlume {

namespace {
    constexpr int IDC_CONTENT_LABEL = 1020, IDC_LIST = 1044, IDC_PLAYER = 1045;
    constexpr unsigned IDS_PLAYER = 318, IDS_NO_PLAYER = 319, IDS_OFFER_COPY = 320;

    // Offered already in this run, by whichever of the three pages.
    QStringList& OfferedFiles()
    {
        // One list shared by every page instance for the life of the process. A file is added when
        // it is offered, whatever the answer, and is never taken out.
        static QStringList offered;
        return offered;
    }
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
    // Attach reads the options set above into the model, so they must be set before it. With check
    // boxes off, the list has no check column.
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 19, 374, 191);
    m_player = new CExStatic(this);
    m_player->setWordWrap(true);
    m_player->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceControl(m_player, IDC_PLAYER, 7, 213, 374, 18);
    // The label and the list stretch with the page's width, and the list also with its height. The
    // player line keeps to the bottom edge.
    AddAnchor(IDC_CONTENT_LABEL, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(IDC_PLAYER, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    // A delete or a rename in this list is broadcast to the document as kFolderFilesChanged, so
    // pages that list the same folder list it again in OnDocumentEvent.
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
    if (m_player)
        m_player->SetEraseHandler(painter);
}

void CITunesTgtPage::Relist()
{
    if (!m_list)
        return;
    const QString path = static_cast<CITunesTgtDev*>(GetDevice())->GetOutputFolder();
    // mkpath makes a missing output folder first, so that a fresh folder can be enumerated;
    // otherwise FillFromFolder would return with nothing listed.
    QDir().mkpath(path);
    const CNameSpaceItem folder = CShellFolder::FromPath(path);
    m_list->FillFromFolder(&folder.GetList());
}

void CITunesTgtPage::ShowPlayer()
{
    if (!m_player)
        return;
    auto* device = static_cast<CITunesTgtDev*>(GetDevice());
    QString name, folder, text;
    // The free space shown is that of the player's folder, not of the output folder.
    if (CITunesTgtDev::GetConnectedPlayer(&name, &folder))
        text = CStringTable::Format(IDS_PLAYER, name, QLocale().formattedDataSize(QStorageInfo(folder).bytesAvailable()));
    else
        text = CStringTable::Format(IDS_NO_PLAYER, device->GetOutputFolder());
    const QString copied = CITunesTgtDev::GetLastCopyReport();
    // Without a report the line holds only the player text; with one, the report follows on a
    // second line.
    m_player->setText(copied.isEmpty() ? text : text + QLatin1Char('\n') + copied);
}

void CITunesTgtPage::OfferFilesNotOnPlayer()
{
    QString name, folder;
    // Nothing is offered unless a player is connected, and its name is part of the question.
    if (!m_list || !CITunesTgtDev::GetConnectedPlayer(&name, &folder))
        return;
    QStringList files;
    for (const QString& path : CITunesTgtDev::GetFilesNotOnPlayer())
        if (!OfferedFiles().contains(path))
            files << path;
    if (files.isEmpty())
        return;
    // Files are recorded as offered before the question is asked, so an answer of No also counts
    // and they are not asked about again in this run.
    OfferedFiles() << files;
    auto* device = static_cast<CITunesTgtDev*>(GetDevice());
    const QString question = CStringTable::Format(IDS_OFFER_COPY, int(files.size()), device->GetOutputFolder(), name);
    // When m_ask is set it replaces the message box; true means Yes.
    const bool yes = m_ask ? m_ask(question)
                           : QMessageBox::question(this, CStringTable::AppName(), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (yes)
        device->QueueHandOvers(files);
}

void CITunesTgtPage::OnFirstShow()
{
    Relist();
    ShowPlayer();
    OfferFilesNotOnPlayer();
}

void CITunesTgtPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    // Files deleted or renamed in another page's list of the same folder count as well.
    if (code == kTaskFinished || code == kTaskAborted || code == kFolderFilesChanged)
        Relist();
    // The checks are independent: a finished task relists and refreshes the line, an arriving
    // device refreshes the line and makes the offer, and a removed device only refreshes the line.
    if (code == kTaskFinished || code == kDeviceArrived || code == kDeviceRemoved)
        ShowPlayer();
    if (code == kDeviceArrived)
        OfferFilesNotOnPlayer();
}

} // namespace vidlume
