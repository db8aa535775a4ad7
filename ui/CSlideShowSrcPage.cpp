/*
 * Edits a slide show held by a slide-show source device: a list of photos with thumbnails and
 * durations, a music file, and a preview. Every edit changes the device first and then calls
 * Changed, which saves the show's document and rebuilds the list from the device. Thumbnails are
 * read on a two-thread pool, cached by path and delivered back on the page's thread. The file
 * dialogs, the slide dialog and the preview dialog are reached through the callables m_choose,
 * m_edit and m_preview, and an action whose callable is empty does nothing.
 */
#include "CSlideShowSrcPage.h"

#include "devices/CBaseDevice.h"
#include "devices/CSlideShowSrcDev.h"
#include "platform/errors/ErrorReporting.h"
#include "res/CStringTable.h"
#include "ui/CExStatic.h"
#include "ui/CFlatButton.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CAlphaBitmap.h"
#include "ui/CSlideShowDlgs.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr int IDD = 386;
    constexpr int IDC_HEADING = 1111, IDC_LIST = 1107, IDC_ADD = 1108, IDC_AUDIO_LABEL = 1109, IDC_AUDIO = 1103, IDC_MUSIC = 1104, IDC_PREVIEW = 1047;
    constexpr unsigned IDB_ADD = 388, IDB_PREVIEW = 389;
    constexpr unsigned IDS_PHOTO_FILTER = 254, IDS_MUSIC_FILTER = 291, IDS_SLIDE_ROW = 292;
} // namespace

CSlideShowSrcPage::CSlideShowSrcPage(CBaseDevice* device)
    : CDevicePage(device)
    , m_choose([this](const QString& filter, bool several) {
        // With several, the dialog's list is returned as it is; with one, a cancelled dialog
        // yields a list holding one empty string, which the callers drop.
        return several ? QFileDialog::getOpenFileNames(this, QString(), QString(), filter)
                       : QStringList { QFileDialog::getOpenFileName(this, QString(), QString(), filter) };
    })
    , m_edit([this](CSlideInfo* slide) { return CSlidePropertiesDlg(slide, this).exec() == QDialog::Accepted; })
    , m_preview([this](IGraphBuilder* graph, IPin* video, IPin* audio) { CSlideShowDlg(graph, video, audio, this).exec(); })
{
    // At most two thumbnails are read at once.
    m_pool.setMaxThreadCount(2);
}

CSlideShowSrcPage::~CSlideShowSrcPage()
{
    // A thumbnail being read reports to this page: it ends first (one picture at most each).
    m_pool.clear();
    // clear drops reads not yet started; waitForDone then waits for the running ones, whose queued
    // result names this page as its context object.
    m_pool.waitForDone();
}

CSlideShowSrcDev* CSlideShowSrcPage::Device() const
{
    // Null when the page's device is not a slide-show source; every handler checks for that before
    // touching slides.
    return dynamic_cast<CSlideShowSrcDev*>(GetDevice());
}

void CSlideShowSrcPage::OnInitDialog()
{
    CDevicePage::OnInitDialog();
    resize(DialogRect(0, 0, 388, 238).size());

    m_heading = new CExStatic(this);
    m_heading->setText(CStringTable::DialogText(IDD, IDC_HEADING));
    PlaceControl(m_heading, IDC_HEADING, 7, 9, 340, 8);
    m_play = new CFlatButton(this);
    PlaceControl(m_play, IDC_PREVIEW, 364, 5, 17, 14);
    m_list = new CMediaListCtrl(this);
    // No check boxes, and several rows may be selected; the move, remove and drag code works on
    // that selection.
    m_list->SetCheckBoxes(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 22, 374, 170);
    m_add = new QPushButton(CStringTable::DialogText(IDD, IDC_ADD), this);
    CAlphaBitmap picture;
    if (picture.LoadFromResource(IDB_ADD))
        m_add->setIcon(QIcon(QPixmap::fromImage(picture.GetImage())));
    PlaceControl(m_add, IDC_ADD, 301, 196, 80, 16);
    m_audioLabel = new CExStatic(this);
    m_audioLabel->setText(CStringTable::DialogText(IDD, IDC_AUDIO_LABEL));
    PlaceControl(m_audioLabel, IDC_AUDIO_LABEL, 7, 220, 40, 8);
    m_audio = new QLineEdit(this);
    // It shows the music's path; the file is chosen with the button beside it.
    m_audio->setReadOnly(true);
    PlaceControl(m_audio, IDC_AUDIO, 50, 218, 307, 13);
    m_music = new CFlatButton(this);
    PlaceControl(m_music, IDC_MUSIC, 364, 217, 17, 14);
    // Photos dropped anywhere on the page join the show (the list itself takes no drops).
    setAcceptDrops(true);

    // The list grows both ways with the page, the heading and the music path grow in width, and
    // the buttons stay at the right or bottom edge.
    AddAnchor(IDC_PREVIEW, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_HEADING, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(IDC_ADD, ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(IDC_MUSIC, ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(IDC_AUDIO_LABEL, ANCHOR_LEFT | ANCHOR_BOTTOM);
    AddAnchor(IDC_AUDIO, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_play->SetIcon(IDB_PREVIEW);
    m_music->SetIcon(IDB_ADD);

    connect(m_add, &QPushButton::clicked, this, &CSlideShowSrcPage::OnAddPhoto);
    connect(m_music, &CFlatButton::clicked, this, &CSlideShowSrcPage::OnChooseMusic);
    connect(m_play, &CFlatButton::clicked, this, &CSlideShowSrcPage::OnPreview);
    connect(m_list, &CMediaListCtrl::Notify, this, &CSlideShowSrcPage::OnListNotify);
    // Mouse events on the list's viewport reach eventFilter first, which lets a slide be dragged
    // to a new row.
    m_list->viewport()->installEventFilter(this);
}

void CSlideShowSrcPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    // A control that has not been created yet is skipped, so this may run before OnInitDialog.
    for (CExStatic* text : { m_heading, m_audioLabel })
        if (text)
            text->SetEraseHandler(painter);
    for (CFlatButton* button : { m_music, m_play })
        if (button)
            button->SetEraseHandler(painter);
}

QString CSlideShowSrcPage::MakeFilter(const QString& table)
{
    // The table alternates names and pattern lists separated by '|': "Photos (*.jpg)|*.jpg;*.png|"
    // becomes "Photos (*.jpg *.png)". A name left without patterns at the end is ignored, and the
    // pairs are joined with ";;" as QFileDialog expects.
    const QStringList parts = table.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // A pattern list already present in the name is cut off so that it is not shown twice.
        const qsizetype open = name.lastIndexOf(QLatin1String(" ("));
        if (open > 0)
            name.truncate(open);
        filters << QStringLiteral("%1 (%2)").arg(name, QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    }
    return filters.join(QLatin1String(";;"));
}

QImage CSlideShowSrcPage::MakeThumbnail(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the image, so turned photos appear upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // An unreadable header, or an image over 400 million pixels, gives a null thumbnail without
    // decoding anything.
    if (!size.isValid() || qint64(size.width()) * size.height() > 400'000'000)
        return {};
    // Read at a fraction of its size where the format allows (JPEG does): far quicker.
    reader.setScaledSize(size.scaled(128, 96, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // The decode covers at least 128 by 96: a 4000 by 3000 photo decodes at 128 by 96, a 3000 by
    // 4000 one at 128 by 171. The final 64 by 48 ignores the aspect ratio, so upright photos are
    // squeezed to fill the cell.
    return image.scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

bool CSlideShowSrcPage::IsPhotoFile(const QString& path)
{
    // The kinds the file dialog offers first: "*.bmp;*.jpg;..." of its first filter.
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> made;
        const QString kinds = CStringTable::Text(IDS_PHOTO_FILTER).section(QLatin1Char('|'), 1, 1);
        for (const QString& pattern : kinds.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            made << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern.trimmed()), QRegularExpression::CaseInsensitiveOption);
        return made;
    }();
    // Only the file name is tested, so a folder named like a photo still matches here; the drop
    // handler checks separately that the path is a file.
    const QString name = QFileInfo(path).fileName();
    for (const QRegularExpression& pattern : patterns)
        if (pattern.match(name).hasMatch())
            return true;
    return false;
}

void CSlideShowSrcPage::ReadThumbnail(const QString& path)
{
    // A path already being read is not queued twice; m_reading is only touched on the page's
    // thread.
    if (m_reading.contains(path))
        return;
    m_reading.insert(path, true);
    m_pool.start([this, path] {
        // MakeThumbnail runs on the pool thread and uses nothing of the page.
        const QImage thumbnail = MakeThumbnail(path);
        QMetaObject::invokeMethod(this, [this, path, thumbnail] {
            // The result is cached even when null, so a photo that could not be read is not read
            // again until OnDocumentEvent drops the entry.
            m_reading.remove(path);
            m_thumbnails.insert(path, thumbnail);
            const CSlideShowSrcDev* device = Device();
            // Every row showing the same photo gets the picture. Both counts bound the loop
            // because the show may have changed while the read ran, and a null result leaves the
            // row's picture empty.
            for (int row = 0; device && row < device->GetSlideCount() && row < m_list->GetItemCount(); ++row)
                if (device->GetSlide(row)->path == path && !thumbnail.isNull())
                    m_list->SetItemBitmap(row, thumbnail, false);
        }, Qt::QueuedConnection);
    });
}

void CSlideShowSrcPage::Fill()
{
    CSlideShowSrcDev* device = Device();
    if (!device || !m_list)
        return;
    m_audio->setText(device->GetAudioPath());
    // The list is rebuilt from the device each time, so row i always shows slide i.
    m_list->DeleteAllItems();
    for (int i = 0; i < device->GetSlideCount(); ++i) {
        const CSlideInfo* slide = device->GetSlide(i);
        QString text = CStringTable::Format(IDS_SLIDE_ROW, QFileInfo(slide->path).fileName(), double(slide->duration));
        if (device->IsSlideMissing(i))
            text += QStringLiteral("\nMissing: the file is not there.");
        const auto cached = m_thumbnails.constFind(slide->path);
        // Rows without a cached picture start empty and get theirs when the read finishes.
        m_list->AddItem(cached != m_thumbnails.constEnd() ? *cached : QImage(), i, text, false);
        if (cached == m_thumbnails.constEnd())
            ReadThumbnail(slide->path);
    }
}

void CSlideShowSrcPage::OnFirstShow()
{
    Fill();
    const CSlideShowSrcDev* device = Device();
    if (!device || device->GetLoadProblem().isEmpty())
        return;
    // After the page is on screen, not in the middle of showing it.
    const QString text = QStringLiteral("The slide show stored in %1 cannot be read: %2.\n"
                                        "The file is left as it is. When you change the show, it is kept as %1.bad and a new show is started.")
                             .arg(device->GetDocumentPath(), device->GetLoadProblem());
    // The message is posted through a zero timer so that it appears after the page is on screen.
    QTimer::singleShot(0, this, [text] { ShowError(text, true); });
}

void CSlideShowSrcPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    // A drive that comes or goes may hold photos of the show: their rows say it again.
    if (code != kDeviceArrived && code != kDeviceRemoved)
        return;
    // Only failed reads, the null entries, are forgotten, so Fill reads those photos again; good
    // thumbnails stay cached.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();)
        it = it->isNull() ? m_thumbnails.erase(it) : std::next(it);
    Fill();
}

void CSlideShowSrcPage::Changed()
{
    if (CSlideShowSrcDev* device = Device()) {
        QString error;
        // A failed save is reported, but the device keeps the change, and the list is refilled
        // either way.
        if (!device->SaveSlideShow(&error))
            ShowError(QStringLiteral("The slide show cannot be saved as %1:\n%2\nThe change is kept until the program ends.")
                          .arg(device->GetDocumentPath(), error),
                true);
    }
    Fill();
}

void CSlideShowSrcPage::OnAddPhoto()
{
    CSlideShowSrcDev* device = Device();
    if (!device || !m_choose)
        return;
    QStringList paths = m_choose(MakeFilter(CStringTable::Text(IDS_PHOTO_FILTER)), true);
    // Drops empty paths, such as the single empty one a cancelled dialog gives.
    paths.removeAll(QString());
    if (paths.isEmpty())
        return;
    const QList<int> selected = m_list->GetSelectedRows();
    // New photos go after the first selected row, or first in the show when nothing is selected.
    AddPhotos(paths, selected.isEmpty() ? -1 : selected.front());
}

void CSlideShowSrcPage::AddPhotos(const QStringList& paths, int after)
{
    CSlideShowSrcDev* device = Device();
    if (!device || paths.isEmpty())
        return;
    // position is the row the next photo is inserted after; -1, also used for a row out of range,
    // puts it first. Example: after row 2, three photos land at rows 3, 4 and 5, and position ends
    // at 5.
    int position = after >= 0 && after < device->GetSlideCount() ? after : -1;
    for (const QString& path : paths) {
        auto slide = std::make_unique<CSlideInfo>();
        slide->path = path;
        device->InsertSlide(position, std::move(slide));
        // Each goes after the one before it.
        position = position >= 0 ? position + 1 : 0;
    }
    // Changed saves and refills the list before the new row is made current, because refilling
    // replaces the rows.
    Changed();
    // The last new photo is selected, so the next ones go after it.
    m_list->setCurrentIndex(m_list->model()->index(position, 0));
}

void CSlideShowSrcPage::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted; which of them are photos is decided only on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CSlideShowSrcPage::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CSlideShowSrcPage::dropEvent(QDropEvent* event)
{
    // Non-local URLs are listed by their display text; a local path counts as a photo only when
    // its name matches the photo patterns and a regular file exists there.
    QStringList photos, others;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            others << url.toDisplayString();
        else
            (IsPhotoFile(path) && QFileInfo(path).isFile() ? photos : others) << path;
    }
    event->acceptProposedAction();
    // After the row it lands on; below the rows, at the end.
    const CSlideShowSrcDev* device = Device();
    // The drop point is in page coordinates and is mapped into the list's viewport before the row
    // is looked up.
    const QModelIndex row = m_list ? m_list->indexAt(m_list->viewport()->mapFrom(this, event->position().toPoint())) : QModelIndex();
    // Below the rows the photos go after the last slide; with an empty show that row is -1, which
    // means the start.
    AddPhotos(photos, row.isValid() ? row.row() : (device ? device->GetSlideCount() - 1 : -1));
    // Rejected entries are reported, one per line, after the photos have been added.
    if (!others.isEmpty())
        ShowError(QStringLiteral("These are no photos the slide show takes (BMP, JPEG or PNG) and were not added:\n%1").arg(others.join(QLatin1Char('\n'))), true);
}

void CSlideShowSrcPage::OnChooseMusic()
{
    CSlideShowSrcDev* device = Device();
    if (!device || !m_choose)
        return;
    // value(0) gives an empty string when the dialog returned nothing, so cancelling leaves the
    // music unchanged.
    const QString path = m_choose(MakeFilter(CStringTable::Text(IDS_MUSIC_FILTER)), false).value(0);
    if (path.isEmpty())
        return;
    device->SetAudioPath(path);
    Changed();
}

void CSlideShowSrcPage::OnPreview()
{
    CSlideShowSrcDev* device = Device();
    if (!device)
        return;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IPin> video, audio;
    // A show that cannot be built shows nothing.
    if (FAILED(device->BuildPreview(&graph, &video, &audio)) || !m_preview)
        return;
    // The dialog runs modally inside this call; the local smart pointers hold the graph and pins
    // until it closes.
    m_preview(graph.Get(), video.Get(), audio.Get());
}

void CSlideShowSrcPage::OnListNotify(int code)
{
    if (!Device() || !m_list)
        return;
    // Activation edits the selection, a delete request removes it, and a context-menu request
    // opens the menu at the pointer.
    if (code == MLN_ACTIVATE) {
        EditSelected();
    } else if (code == MLN_DELETEREQUEST) {
        RemoveSelected();
    } else if (code == MLN_CONTEXTMENU) {
        QMenu* menu = MakeContextMenu(this);
        // The menu deletes itself once closed, since nothing else keeps it.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QCursor::pos());
    }
}

void CSlideShowSrcPage::EditSelected()
{
    CSlideShowSrcDev* device = Device();
    const QList<int> selected = m_list->GetSelectedRows();
    // Only the first selected row is edited, even when several are selected.
    CSlideInfo* slide = device && !selected.isEmpty() ? device->GetSlide(selected.front()) : nullptr;
    if (slide && m_edit && m_edit(slide)) {
        Changed();
        // Changed rebuilt the list, so the edited row is selected again.
        Select(selected.mid(0, 1));
    }
}

void CSlideShowSrcPage::RemoveSelected()
{
    CSlideShowSrcDev* device = Device();
    const QList<int> selected = m_list->GetSelectedRows();
    if (!device || selected.isEmpty())
        return;
    // All selected rows go in one call, so the device receives the row numbers as they were before
    // any removal.
    device->RemoveSlides(selected);
    Changed();
}

void CSlideShowSrcPage::Select(const QList<int>& rows)
{
    m_list->clearSelection();
    for (int row : rows)
        m_list->selectionModel()->select(m_list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        m_list->selectionModel()->setCurrentIndex(m_list->model()->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

void CSlideShowSrcPage::MoveSelected(int by)
{
    CSlideShowSrcDev* device = Device();
    QList<int> rows = m_list ? m_list->GetSelectedRows() : QList<int>();
    // Steps other than one row in either direction are ignored.
    if (!device || rows.isEmpty() || (by != -1 && by != 1))
        return;
    std::sort(rows.begin(), rows.end());
    // If any selected row is already at the edge, nothing moves, so the selection moves as a block
    // or not at all.
    if ((by < 0 && rows.front() == 0) || (by > 0 && rows.back() == device->GetSlideCount() - 1))
        return;
    // The one nearest the end it moves to goes first, so each lands where the one before it was.
    if (by > 0)
        std::reverse(rows.begin(), rows.end());
    // Example: rows 2 and 3 moved down go 3 to 4 first, then 2 to 3. Moving row 2 down first would
    // put the slide from row 3 into row 2, and the second move would then take the wrong slide.
    for (int& row : rows) {
        device->MoveSlide(row, row + by);
        // Each row now holds its new number, which is what gets selected afterwards.
        row += by;
    }
    Changed();
    std::sort(rows.begin(), rows.end());
    Select(rows);
}

QMenu* CSlideShowSrcPage::MakeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const CSlideShowSrcDev* device = Device();
    QList<int> rows = m_list ? m_list->GetSelectedRows() : QList<int>();
    std::sort(rows.begin(), rows.end());
    const int count = device ? device->GetSlideCount() : 0;
    const bool any = !rows.isEmpty();
    QAction* up = menu->addAction(QStringLiteral("Move up"), this, [this] { MoveSelected(-1); });
    // The enabled states follow the same edge checks as MoveSelected.
    up->setEnabled(any && rows.front() > 0);
    QAction* down = menu->addAction(QStringLiteral("Move down"), this, [this] { MoveSelected(1); });
    down->setEnabled(any && rows.back() < count - 1);
    menu->addSeparator();
    QAction* properties = menu->addAction(QStringLiteral("Properties..."), this, [this] { EditSelected(); });
    properties->setEnabled(any);
    // Properties is the default action, matching what activating a row does.
    menu->setDefaultAction(properties);
    QAction* remove = menu->addAction(QStringLiteral("Remove"), this, [this] { RemoveSelected(); });
    remove->setShortcut(QKeySequence::Delete);
    remove->setEnabled(any);
    return menu;
}

bool CSlideShowSrcPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only the list viewport's events are handled here; everything else goes to the base page.
    if (!m_list || watched != m_list->viewport())
        return CDevicePage::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_draggedRow = -1;
        m_pressedRow = -1;
        // A drag can start only from a plain left press on a row; any other press clears the drag
        // state.
        if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier) {
            m_pressPoint = mouse->position().toPoint();
            const QModelIndex row = m_list->indexAt(m_pressPoint);
            m_pressedRow = row.isValid() ? row.row() : -1;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        CSlideShowSrcDev* device = Device();
        if (m_pressedRow < 0 || !device || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint point = mouse->position().toPoint();
        if (m_draggedRow < 0) {
            // Until the pointer has moved the platform's drag distance, the press stays a normal
            // click.
            if ((point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
                break;
            m_draggedRow = m_pressedRow;
            m_list->viewport()->setCursor(Qt::ClosedHandCursor);
        }
        // Above the first row it goes first, below the last it goes last.
        const QModelIndex over = m_list->indexAt(QPoint(m_pressPoint.x(), point.y()));
        // The row is looked up at the press's x, so sideways drift does not matter; outside the
        // rows, above goes to row 0 and below to the last row.
        const int to = over.isValid() ? over.row() : (point.y() < 0 ? 0 : device->GetSlideCount() - 1);
        if (to >= 0 && to != m_draggedRow) {
            // The slide moves at once and the list is refilled, so it follows the pointer;
            // m_draggedRow tracks where the slide is now.
            device->MoveSlide(m_draggedRow, to);
            m_draggedRow = to;
            Fill();
            Select({ to });
        }
        return true; // no rubber band selection while a slide is carried
    }
    case QEvent::MouseButtonRelease:
        if (m_draggedRow >= 0) {
            const int row = m_draggedRow;
            m_draggedRow = m_pressedRow = -1;
            m_list->viewport()->unsetCursor();
            // Moves during the drag only changed the device and the list; the show is saved once,
            // here on release.
            Changed();
            Select({ row });
            return true;
        }
        // A release without a drag just ends the press and passes on, so clicks select as usual.
        m_pressedRow = -1;
        break;
    default:
        break;
    }
    return CDevicePage::eventFilter(watched, event);
}

} // namespace vidlume
