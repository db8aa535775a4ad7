/*
 * Runs searches through the device and lists the answer one page at a time. OnSearch, OnPrevious
 * and OnNext only move the 1-based m_startIndex and call RunSearch, which hands the query, the
 * start and the page size to the device along with a callback. ShowResults runs on the answer: it
 * stores the total, which is negative for a failed search, rebuilds the rows with placeholder
 * pictures and writes the status line. LoadThumbnails then fetches each result's picture through
 * m_thumbnails. Each answer replaces the placeholder in its row, and m_pendingThumbnails counts
 * the fetches still outstanding.
 */
#include "CYouTubeSrcPage.h"

#include "devices/CYouTubeSrcDev.h"
#include "platform/net/CHttpFetcher.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"
#include "ui/CAlphaBitmap.h"
#include "ui/CExStatic.h"
#include "ui/CFlatButton.h"
#include "ui/CMediaListCtrl.h"

#include <QBuffer>
#include <QImageReader>
#include <QLineEdit>
#include <QKeyEvent>

namespace vidlume {

namespace {
    constexpr int IDD = 357;
    constexpr int IDC_LABEL = 1047, IDC_QUERY = 1048, IDC_SEARCH = 1049, IDC_LIST = 1044, IDC_PREVIOUS = 1051, IDC_NEXT = 1050, IDC_STATUS = 1052;
    constexpr unsigned IDB_SEARCH = 374, IDB_PREVIOUS = 333, IDB_NEXT = 332, IDB_NO_THUMBNAIL = 342;
    constexpr unsigned IDS_SHOWING = 277, IDS_NO_RESULTS = 278, IDS_SEARCH_FAILED = 321;
} // namespace

// Watch pages open through CShell::OpenDocument unless SetOpener replaces it.
CYouTubeSrcPage::CYouTubeSrcPage(CBaseDevice* device) : CDevicePage(device), m_open(&CShell::OpenDocument) { }

CYouTubeSrcPage::~CYouTubeSrcPage() = default;

CYouTubeSrcDev* CYouTubeSrcPage::Device() const
{
    // dynamic_cast gives null when the page's device is no CYouTubeSrcDev; RunSearch, IsSearching
    // and OnListNotify check for that.
    return dynamic_cast<CYouTubeSrcDev*>(GetDevice());
}

void CYouTubeSrcPage::OnInitDialog()
{
    CDevicePage::OnInitDialog();
    resize(DialogRect(0, 0, 388, 238).size());

    m_label = new CExStatic(this);
    m_label->setText(CStringTable::DialogText(IDD, IDC_LABEL));
    PlaceControl(m_label, IDC_LABEL, 7, 9, 30, 8);
    m_query = new QLineEdit(this);
    PlaceControl(m_query, IDC_QUERY, 40, 7, 317, 13);
    m_search = new CFlatButton(this);
    PlaceControl(m_search, IDC_SEARCH, 364, 7, 17, 14);
    m_list = new CMediaListCtrl(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 26, 374, 186);
    m_previous = new CFlatButton(this);
    PlaceControl(m_previous, IDC_PREVIOUS, 7, 216, 20, 16);
    m_next = new CFlatButton(this);
    PlaceControl(m_next, IDC_NEXT, 30, 216, 20, 16);
    m_status = new CExStatic(this);
    // What a user must install to search at all is said before the first search, too.
    const QString missing = CYouTubeSrcDev::GetExtractorProblem();
    m_status->setText(missing.isEmpty() ? CStringTable::DialogText(IDD, IDC_STATUS) : missing);
    m_status->setToolTip(m_status->text());
    // Two lines' room: the longest status does not fit beside the arrows of a narrow window.
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceControl(m_status, IDC_STATUS, 56, 216, 325, 16);

    AddAnchor(IDC_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_QUERY, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_SEARCH, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(IDC_PREVIOUS, ANCHOR_LEFT | ANCHOR_BOTTOM);
    AddAnchor(IDC_NEXT, ANCHOR_LEFT | ANCHOR_BOTTOM);
    AddAnchor(IDC_STATUS, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_search->SetIcon(IDB_SEARCH);
    m_previous->SetIcon(IDB_PREVIOUS);
    m_next->SetIcon(IDB_NEXT);

    m_thumbnails = new CHttpFetcher(this);
    connect(m_search, &CFlatButton::clicked, this, &CYouTubeSrcPage::OnSearch);
    connect(m_previous, &CFlatButton::clicked, this, &CYouTubeSrcPage::OnPrevious);
    connect(m_next, &CFlatButton::clicked, this, &CYouTubeSrcPage::OnNext);
    connect(m_list, &CMediaListCtrl::Notify, this, &CYouTubeSrcPage::OnListNotify);
    // Return anywhere in the page - the list included - starts a new search.
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);
}

bool CYouTubeSrcPage::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter in any child control is consumed here and starts a search from result 1, so
    // the list and the buttons never receive it.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnSearch();
            return true;
        }
    }
    return CDevicePage::eventFilter(watched, event);
}

void CYouTubeSrcPage::keyPressEvent(QKeyEvent* event)
{
    // The same happens when the page itself has focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnSearch();
        return;
    }
    CDevicePage::keyPressEvent(event);
}

void CYouTubeSrcPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    for (CExStatic* text : { m_label, m_status })
        if (text)
            text->SetEraseHandler(painter);
    for (CFlatButton* button : { m_search, m_previous, m_next })
        if (button)
            button->SetEraseHandler(painter);
}

void CYouTubeSrcPage::OnSearch()
{
    m_startIndex = 1;
    RunSearch();
}

void CYouTubeSrcPage::OnPrevious()
{
    if (m_startIndex == 1)
        return;
    // Stepping back stops at 1: with pages of 10, start 21 becomes 11, and start 5 becomes 1.
    m_startIndex = std::max(m_startIndex - m_pageSize, 1);
    RunSearch();
}

void CYouTubeSrcPage::OnNext()
{
    // At the last result, or after a search that found nothing (or failed), there is no page after.
    if (m_startIndex >= m_total)
        return;
    // With 25 results the start goes 1, 11, 21 and then 25, where the check above stops it.
    m_startIndex = std::min(m_startIndex + m_pageSize, m_total);
    RunSearch();
}

void CYouTubeSrcPage::RunSearch()
{
    CYouTubeSrcDev* device = Device();
    if (!device || !m_query)
        return;
    // The busy cursor stays until ShowResults runs on the answer.
    setCursor(Qt::BusyCursor);
    device->SearchVideos(m_query->text(), m_startIndex, m_pageSize, [this](int total) { ShowResults(total); });
}

bool CYouTubeSrcPage::IsSearching() const
{
    return Device() && Device()->IsSearching();
}

void CYouTubeSrcPage::ShowResults(int total)
{
    unsetCursor();
    m_total = total;
    // Thumbnail fetches for the earlier listing are cancelled and the pending count starts again
    // at 0, because the rows those fetches were for are deleted next.
    m_thumbnails->CancelAll();
    m_pendingThumbnails = 0;
    m_list->DeleteAllItems();
    CAlphaBitmap placeholder;
    placeholder.LoadFromResource(IDB_NO_THUMBNAIL);
    const CYouTubeSrcDev::Results& results = Device()->GetResults();
    for (size_t n = 0; n < results.size(); ++n)
        m_list->AddItem(placeholder.GetImage(), int(n), results[n]->GetTitle() + QLatin1Char('\n') + results[n]->GetContent(), placeholder.HasAlpha());
    // A search that failed says why; "No results" is only for a service that found none. Without
    // the extractor, an empty or failed search of the old feed says what to install instead.
    const QString missing = m_total > 0 ? QString() : CYouTubeSrcDev::GetExtractorProblem();
    // A positive total that the device does not know exactly gives "more results follow" with the
    // real last number, so start 11 with 7 results shows 11 to 17. A negative total means the
    // search failed, and zero means an empty answer.
    if (m_total > 0 && !Device()->IsTotalKnown())
        m_status->setText(QStringLiteral("Showing result number %1 to %2; more results follow").arg(m_startIndex).arg(m_startIndex + int(results.size()) - 1));
    else if (m_total > 0)
        m_status->setText(CStringTable::Format(IDS_SHOWING, m_startIndex, m_startIndex + m_pageSize - 1, m_total));
    else if (m_total < 0)
        m_status->setText(CStringTable::Format(IDS_SEARCH_FAILED, Device()->GetSearchFailure()) + (missing.isEmpty() ? QString() : QLatin1Char(' ') + missing));
    else if (!missing.isEmpty())
        m_status->setText(missing);
    else
        m_status->setText(CStringTable::Text(IDS_NO_RESULTS));
    m_status->update();
    LoadThumbnails();
    emit SearchDone();
}

QImage CYouTubeSrcPage::MakeThumbnail(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // A picture claiming to be huge is no thumbnail; it is not decoded at all.
    const QSize size = reader.size();
    // The product is computed in 64 bits so that no claimed size can overflow it. A 4000x4000
    // picture passes and 4001x4000 is refused. An invalid size, meaning the reader could not tell,
    // still goes on to read().
    if (size.isValid() && qint64(size.width()) * size.height() > 16'000'000)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // The picture is stretched to exactly 64x48 whatever its shape, and RGB32 drops any alpha
    // channel.
    return image.scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

void CYouTubeSrcPage::LoadThumbnails()
{
    const CYouTubeSrcDev::Results& results = Device()->GetResults();
    for (size_t n = 0; n < results.size(); ++n) {
        const QString address = results[n]->GetThumbnailURL();
        if (address.isEmpty())
            continue;
        // Counted before the request and decremented in its callback whatever the answer.
        ++m_pendingThumbnails;
        // A picture that cannot be had leaves the placeholder in its row.
        m_thumbnails->Get(QUrl(address), QByteArrayLiteral("Vidlume"), [this, row = int(n)](const HttpAnswer& answer) {
            --m_pendingThumbnails;
            const QImage thumbnail = answer.ok ? MakeThumbnail(answer.body) : QImage();
            if (!thumbnail.isNull())
                m_list->SetItemBitmap(row, thumbnail, false);
        });
    }
}

void CYouTubeSrcPage::OnListNotify(int code)
{
    if (code != MLN_ACTIVATE || !m_list || !Device())
        return;
    const QList<int> selected = m_list->GetSelectedRows();
    const CYouTubeSrcDev::Results& results = Device()->GetResults();
    // Only the first selected row opens, and only when the current results reach that far.
    if (selected.isEmpty() || selected.front() >= int(results.size()))
        return;
    // The feed names the page; only a web address is handed to the desktop, never a file or
    // program it might name instead.
    const QUrl address(results[size_t(selected.front())]->GetPlayerURL());
    if (CHttpFetcher::IsWebAddress(address) && m_open)
        m_open(address.toString());
}

void CYouTubeSrcPage::GetCheckedItems(QList<int>* rows, bool ask)
{
    if (m_list)
        m_list->GetCheckedItems(rows, ask);
}

void CYouTubeSrcPage::UncheckAll()
{
    if (m_list)
        m_list->UncheckAll();
}

} // namespace vidlume
