/*
 * Shows a folder's media files, and its subfolders when enabled, as owner-drawn rows in a tree
 * view over CMediaListModel; in device mode it shows instead rows that a page adds itself.
 * FillFromFolder lists the folder at once with placeholder texts and hands the pending rows to a
 * CMediaListWorker. A worker's results are applied only while both its pointer and its generation
 * still match, and StopWorker and StartWorker each bump the generation, so late results are
 * dropped. A QFileSystemWatcher behind a 300 ms single-shot timer relists the folder and keeps
 * marks, selection and the current row. Mouse clicks, keys and a context menu drive play, rename
 * through an inline editor, delete to the Trash and properties, and changes are reported through
 * Notify.
 */
#include "CMediaListCtrl.h"

#include "ui/CMLCEdit.h"
#include "ui/CMediaListModel.h"
#include "ui/CMediaListWorker.h"
#include "ui/CShellFolder.h"
#include "ui/MediaFileActions.h"

#include "devices/MediaFileKinds.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "res/CStringTable.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace vidlume {

namespace {

    constexpr unsigned IDS_FOLDER_ROW = 224, IDS_READING_ROW = 227, IDS_ASK_DELETE = 228, IDS_ASK_SELECTED = 293;
    constexpr unsigned IDR_MEDIA_LIST_MENU = 348;
    constexpr unsigned IDB_FOLDER = 341, IDB_VIDEO = 342, IDB_SELECTED_FOCUS = 343, IDB_SELECTED = 344, IDB_AUDIO = 351,
                       IDB_UNCHECKED = 365, IDB_CHECKED = 366;
    // These are starting widths only. UpdateTextColumnWidth later gives the text column whatever
    // room the viewport has left.
    constexpr int kCheckColumnWidth = 36, kThumbnailColumnWidth = 76, kTextColumnWidth = 300;

    // Left edge and right edge (exclusive) of a rectangle, the way the row layout counts.
    int Right(const QRect& r) { return r.x() + r.width(); }
    int Bottom(const QRect& r) { return r.y() + r.height(); }

    // Restores the cursor however the listing ends.
    struct CWaitCursor {
        CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~CWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
        // Copying is barred so that each override cursor is restored exactly once.
        CWaitCursor(const CWaitCursor&) = delete;
        CWaitCursor& operator=(const CWaitCursor&) = delete;
    };

} // namespace

CMediaListCtrl::CMediaListCtrl(QWidget* parent) : QTreeView(parent), m_model(new CMediaListModel(this))
{
    // These lists decide in FillFromFolder whether a file counts as video, as audio, or is left
    // out.
    FillExtensionLists(&m_videoExtensions, &m_audioExtensions);
    m_selectedFocus.LoadFromResource(IDB_SELECTED_FOCUS);
    m_selectedNoFocus.LoadFromResource(IDB_SELECTED);
    m_checked.LoadFromResource(IDB_CHECKED);
    m_unchecked.LoadFromResource(IDB_UNCHECKED);
    m_folderBitmap.LoadFromResource(IDB_FOLDER);
    m_videoBitmap.LoadFromResource(IDB_VIDEO);
    m_audioBitmap.LoadFromResource(IDB_AUDIO);

    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDragEnabled(false);
    setAcceptDrops(false);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Clicking the first header section toggles all marks, but only when the check column is
        // column 0.
        if (section == 0 && m_checkColumn == 0)
            ToggleAllMarks();
    });
}

CMediaListCtrl::~CMediaListCtrl()
{
    StopWorker();
}

void CMediaListCtrl::Attach()
{
    // Attach must run after the check-box option is set and before the list is used. It takes the
    // positions of the check, thumbnail and text columns from the model rather than assuming them.
    // A negative check column turns off every mark step below.
    m_model->SetCheckColumn(m_checkBoxes);
    m_checkColumn = m_model->CheckColumn();
    m_thumbnailColumn = m_model->ThumbnailColumn();
    m_textColumn = m_model->TextColumn();
    if (m_checkColumn >= 0)
        setColumnWidth(m_checkColumn, kCheckColumnWidth);
    setColumnWidth(m_thumbnailColumn, kThumbnailColumnWidth);
    setColumnWidth(m_textColumn, kTextColumnWidth);
    m_boldFont = font();
    m_boldFont.setWeight(QFont::Bold);
    // Already laid out: the text column takes the room there is now, not only at the next resize.
    if (testAttribute(Qt::WA_Resized) || isVisible())
        UpdateTextColumnWidth();
}

void CMediaListCtrl::UpdateTextColumnWidth()
{
    // Example: a 412-pixel viewport with the 76-pixel thumbnail column and the 36-pixel check
    // column leaves 412 - 76 - 1 - 36 = 299 pixels for the text column. The width is clamped at 0
    // when the viewport is narrow.
    int width = viewport()->width() - columnWidth(m_thumbnailColumn) - 1;
    if (m_checkColumn >= 0)
        width -= columnWidth(m_checkColumn);
    setColumnWidth(m_textColumn, std::max(width, 0));
}

void CMediaListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    UpdateTextColumnWidth();
}

// Listing

void CMediaListCtrl::FillFromFolder(const ItemIdList* folder)
{
    // The cursor is restored on every return, including the early one when enumeration fails.
    const CWaitCursor wait;
    // The old worker and any open rename are stopped before the rows they refer to by number are
    // cleared.
    StopWorker();
    CancelRename();
    // m_listings counts listings, so that GetCheckedItems can tell whether the rows were replaced
    // while its question was up.
    ++m_listings;
    m_model->Clear();
    m_deviceMode = false;
    m_folder.Set(folder);

    QList<CShellChild> children;
    // On failure the list stays empty, the watcher keeps its old folder, and no worker starts.
    if (!CShellFolder::Enumerate(m_folder, true, true, &children))
        return;

    std::vector<std::unique_ptr<CMediaListItem>> rows;
    size_t folders = 0;
    for (const CShellChild& child : children) {
        if (child.path.isEmpty())
            continue; // not part of the file system
        if (child.folder && m_showFolders) {
            auto item = std::make_unique<CMediaListItem>();
            item->shellItem = CNameSpaceItem(ItemIdList { child.id });
            item->path = child.path;
            item->displayName = child.displayName;
            item->text = CStringTable::Format(IDS_FOLDER_ROW, child.displayName);
            item->kind = kMediaListFolder;
            item->bitmap = m_folderBitmap;
            // Each folder is inserted right after the folders already placed, so folders come
            // first in their enumeration order and files follow in theirs.
            rows.insert(rows.begin() + ptrdiff_t(folders++), std::move(item));
            continue;
        }
        // A file is listed only when its kind is one that is shown; any other kind ClassifyFile
        // returns is skipped.
        const int kind = ClassifyFile(child.path, m_videoExtensions, m_audioExtensions);
        if ((kind == kMediaListVideo && m_showVideo) || (kind == kMediaListAudio && m_showAudio))
            rows.push_back(PrepareFileRow(child.id, child.path, child.displayName, kind));
    }
    m_model->SetRows(std::move(rows));
    WatchFolder();

    // The first row, if there is one, becomes current and selected.
    if (m_model->Count() > 0)
        selectionModel()->setCurrentIndex(m_model->index(0, m_textColumn), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    StartWorker();
}

std::unique_ptr<CMediaListItem> CMediaListCtrl::PrepareFileRow(const QByteArray& id, const QString& path, const QString& displayName, int kind) const
{
    auto item = std::make_unique<CMediaListItem>();
    item->shellItem = CNameSpaceItem(ItemIdList { id });
    item->path = path;
    item->displayName = displayName;
    item->date = FileModified(path);
    int day, month, year;
    GetDateParts(item->date, &day, &month, &year);
    // A row starts with the name and the modification date; pending tells StartWorker that the
    // worker still has to fill it in.
    item->text = CStringTable::Format(IDS_READING_ROW, displayName, day, month, year);
    item->kind = kind;
    item->bitmap = kind == kMediaListVideo ? m_videoBitmap : m_audioBitmap;
    item->pending = true;
    return item;
}

void CMediaListCtrl::Refresh()
{
    // A copy of the folder is taken first, so that the argument does not point into m_folder while
    // FillFromFolder sets it.
    const ItemIdList folder = m_folder.GetList();
    FillFromFolder(&folder);
}

void CMediaListCtrl::WatchFolder()
{
    // The watcher and its timer are made once and kept across listings.
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        m_watchDelay = new QTimer(this);
        m_watchDelay->setSingleShot(true);
        // A copy of many files is one change for the list, not one listing per file.
        m_watchDelay->setInterval(300);
        // Each change restarts the single-shot timer, so a burst of changes less than 300 ms apart
        // ends in one relist.
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watchDelay, qOverload<>(&QTimer::start));
        connect(m_watchDelay, &QTimer::timeout, this, &CMediaListCtrl::RefreshKeepingMarks);
    }
    const QString path = m_folder.GetPath();
    const QStringList watched = m_watcher->directories();
    // The watcher already watches exactly this folder, so nothing changes.
    if (watched == QStringList { path })
        return;
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    // Only an existing directory is watched. An empty path, a place without a file-system path,
    // leaves nothing watched.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        m_watcher->addPath(path);
}

void CMediaListCtrl::RefreshKeepingMarks()
{
    // Not while the user types a new name: the row would go from under the editor.
    if (m_deviceMode || m_renameRow >= 0 || m_folder.GetPath().isEmpty())
        return;
    // Marks, selection and the current row are kept by path, because the row numbers can change in
    // the new listing: a file removed above shifts every row below it up by one.
    QStringList checked, selected;
    QString current;
    for (int row = 0; row < m_model->Count(); ++row) {
        const CMediaListItem* item = m_model->Item(row);
        if (item->checked)
            checked << item->path;
    }
    for (int row : GetSelectedRows())
        selected << m_model->Item(row)->path;
    if (const CMediaListItem* item = m_model->Item(currentIndex().row()))
        current = item->path;
    Refresh();
    // Refresh selects row 0; that selection is cleared so that only the remembered rows end up
    // selected.
    selectionModel()->clearSelection();
    for (int row = 0; row < m_model->Count(); ++row) {
        const CMediaListItem* item = m_model->Item(row);
        if (checked.contains(item->path))
            SetCheck(row, true);
        if (selected.contains(item->path))
            selectionModel()->select(m_model->index(row, m_textColumn), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection just rebuilt.
        if (item->path == current)
            selectionModel()->setCurrentIndex(m_model->index(row, m_textColumn), QItemSelectionModel::NoUpdate);
    }
}

void CMediaListCtrl::GoUp()
{
    // The parent place is the current folder with its last item removed.
    CNameSpaceItem parent = m_folder;
    parent.RemoveLast();
    const ItemIdList folder = parent.GetList();
    FillFromFolder(&folder);
    emit Notify(MLN_FOLDERCHANGED);
}

QString CMediaListCtrl::GetFolderPath() const
{
    return m_folder.GetPath();
}

void CMediaListCtrl::DeleteAllItems()
{
    // Only device-mode rows can be cleared this way; a folder listing is left as it is.
    if (!m_deviceMode)
        return;
    CancelRename();
    m_model->Clear();
}

int CMediaListCtrl::AddItem(const QImage& bitmap, int index, const QString& text, bool alpha)
{
    auto item = std::make_unique<CMediaListItem>();
    item->kind = kMediaListDevice;
    item->text = text;
    // The first line of the text serves as the row's display name.
    item->displayName = text.section(QLatin1Char('\n'), 0, 0);
    if (!bitmap.isNull())
        item->bitmap.Attach(bitmap, alpha);
    return m_model->InsertRow(index, std::move(item));
}

void CMediaListCtrl::SetItemBitmap(int row, const QImage& bitmap, bool alpha)
{
    CMediaListItem* item = m_model->Item(row);
    if (!item)
        return;
    item->bitmap.Attach(bitmap, alpha);
    m_model->RowChanged(row);
}

void CMediaListCtrl::SetItemText(int row, const QString& text)
{
    // Text is replaced only in device mode; folder rows take their texts from the listing and the
    // worker.
    CMediaListItem* item = m_deviceMode ? m_model->Item(row) : nullptr;
    if (!item)
        return;
    item->text = text;
    item->displayName = text.section(QLatin1Char('\n'), 0, 0);
    m_model->RowChanged(row);
}

void CMediaListCtrl::SetItemEditName(int row, const QString& name)
{
    if (CMediaListItem* item = m_deviceMode ? m_model->Item(row) : nullptr)
        item->editName = name;
}

// Worker

void CMediaListCtrl::StartWorker()
{
    // Only rows that are still pending are handed over, each with its row number, so that every
    // result lands on the row it came from.
    std::vector<CMediaListWorkItem> work;
    for (int row = 0; row < m_model->Count(); ++row) {
        const CMediaListItem* item = m_model->Item(row);
        if (item->pending)
            work.push_back({ row, item->path, item->displayName, item->date, item->kind, item->bitmap });
    }
    if (work.empty())
        return;
    // Each worker gets a new generation number, and its results carry that number back.
    m_worker = new CMediaListWorker(this, ++m_generation, std::move(work));
    m_worker->Start();
}

void CMediaListCtrl::StopWorker()
{
    if (!m_worker)
        return;
    // The worker is asked to stop but not waited for. Clearing the pointer and bumping the
    // generation make any result or finish it still reports be ignored.
    m_worker->RequestStop();
    m_worker = nullptr;
    ++m_generation;
}

bool CMediaListCtrl::IsWorkerRunning() const
{
    return m_worker != nullptr;
}

int CMediaListCtrl::GetLiveWorkerCount()
{
    return CMediaListWorker::LiveCount();
}

void CMediaListCtrl::ApplyWorkerResult(CMediaListWorker* worker, quint64 generation, const CMediaListResult& result)
{
    // Both checks must pass, so results from a stopped worker or from an earlier listing are
    // dropped.
    if (worker != m_worker || generation != m_generation)
        return;
    CMediaListItem* item = m_model->Item(result.row);
    // A row number that no longer names a row is ignored.
    if (!item)
        return;
    item->text = result.text;
    if (result.hasBitmap)
        item->bitmap = result.bitmap;
    m_model->RowChanged(result.row);
}

void CMediaListCtrl::WorkerDone(CMediaListWorker* worker, quint64 generation)
{
    if (worker != m_worker || generation != m_generation)
        return;
    // Only the end of the current worker clears the pointer and emits WorkerFinished.
    m_worker = nullptr;
    emit WorkerFinished();
}

// Marks and rows

void CMediaListCtrl::GetCheckedItems(QList<int>* items, bool ask)
{
    bool any = false;
    for (int row = 0; row < m_model->Count(); ++row) {
        if (m_model->Item(row)->checked) {
            items->append(row);
            any = true;
        }
    }
    // Marked rows win. Only when no row is marked and ask is set does the selection become the
    // answer, and only after a question.
    if (any || !ask)
        return;
    // The question lets the window's timers run; a finished task may list the folder again
    // meanwhile, and then the rows the user saw selected are gone.
    const QList<int> selected = GetSelectedRows();
    if (selected.isEmpty()) {
        // A question whose Yes does nothing would leave the user guessing: say what to do.
        QMessageBox box(QMessageBox::Information, CStringTable::AppName(),
            m_model->Count() == 0 ? QStringLiteral("There is nothing here to transfer.")
                                  : QStringLiteral("Nothing is marked or selected. Mark the items to transfer, then try again."),
            QMessageBox::Ok, this);
        box.exec();
        return;
    }
    const quint64 listing = m_listings;
    // The listing count was taken before the question; if it has moved since, the answer refers to
    // rows that are gone, so nothing is added.
    if (Ask(IDS_ASK_SELECTED, false) && listing == m_listings)
        items->append(selected);
}

void CMediaListCtrl::GetCheckedFiles(QStringList* files)
{
    QList<int> rows;
    GetCheckedItems(&rows, true);
    for (int row : rows) {
        const CMediaListItem* item = m_model->Item(row);
        // Folder rows among the marked or selected ones are left out.
        if (item && item->IsFile())
            files->append(item->path);
    }
}

void CMediaListCtrl::UncheckAll()
{
    for (int row = 0; row < m_model->Count(); ++row)
        m_model->Item(row)->checked = false;
    m_model->AllRowsChanged();
}

void CMediaListCtrl::ToggleAllMarks()
{
    // Folders neither count nor change. Example: with three files and two of them marked, not all
    // are marked, so all three become marked; a second toggle clears all three.
    bool allChecked = true;
    for (int row = 0; row < m_model->Count(); ++row) {
        const CMediaListItem* item = m_model->Item(row);
        if (item->kind != kMediaListFolder && !item->checked)
            allChecked = false;
    }
    for (int row = 0; row < m_model->Count(); ++row) {
        CMediaListItem* item = m_model->Item(row);
        if (item->kind != kMediaListFolder)
            item->checked = !allChecked;
    }
    m_model->AllRowsChanged();
}

int CMediaListCtrl::GetItemCount() const
{
    return m_model->Count();
}

const CMediaListItem* CMediaListCtrl::GetItem(int row) const
{
    return m_model->Item(row);
}

QString CMediaListCtrl::GetItemText(int row) const
{
    const CMediaListItem* item = m_model->Item(row);
    return item ? item->text : QString();
}

QString CMediaListCtrl::GetItemPath(int row) const
{
    const CMediaListItem* item = m_model->Item(row);
    return item ? item->path : QString();
}

int CMediaListCtrl::GetItemKind(int row) const
{
    const CMediaListItem* item = m_model->Item(row);
    return item ? item->kind : 0;
}

bool CMediaListCtrl::GetCheck(int row) const
{
    const CMediaListItem* item = m_model->Item(row);
    return item && item->checked;
}

void CMediaListCtrl::SetCheck(int row, bool checked)
{
    m_model->SetChecked(row, checked);
}

QList<int> CMediaListCtrl::GetSelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows gives rows in selection order, so they are sorted into top-down order, which
    // FirstSelectedRow relies on.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CMediaListCtrl::FocusedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

int CMediaListCtrl::FirstSelectedRow() const
{
    const QList<int> rows = GetSelectedRows();
    return rows.isEmpty() ? -1 : rows.front();
}

const CMediaListItem* CMediaListCtrl::FocusedFile() const
{
    // A FocusedRow of -1, meaning no current row, gives no item.
    const CMediaListItem* item = m_model->Item(FocusedRow());
    return item && item->IsFile() ? item : nullptr;
}

int CMediaListCtrl::ClassifyFile(const QString& path, const QStringList& video, const QStringList& audio)
{
    return ::vidlume::ClassifyFile(path, video, audio);
}

void CMediaListCtrl::FillExtensionLists(QStringList* video, QStringList* audio)
{
    ::vidlume::FillExtensionLists(*video, *audio);
}

bool CMediaListCtrl::AskText(const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, CStringTable::AppName(), text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool CMediaListCtrl::Ask(unsigned textId, bool stopIcon)
{
    // stopIcon selects the critical icon. Yes is the default button in both question helpers.
    QMessageBox box(stopIcon ? QMessageBox::Critical : QMessageBox::NoIcon, CStringTable::AppName(), CStringTable::Text(textId),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// Drawing

QRect CMediaListCtrl::CellRect(const QRect& row, int column) const
{
    // As the list's own sub-item rectangles have it: the first column's cell starts at the
    // row's left edge and ends where the second column starts.
    const int left = column == 0 ? row.x() : columnViewportPosition(column);
    // Example: with column 1 at x 36, the cell of column 0 spans from row.x() to 36, whatever
    // column 0's own width is.
    const int right = column == 0 ? columnViewportPosition(1) : columnViewportPosition(column) + columnWidth(column);
    return QRect(left, row.y(), std::max(right - left, 0), row.height());
}

void CMediaListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CMediaListItem* item = m_model->Item(index.row());
    if (!item)
        return;
    QPainter& dc = *painter;
    dc.save();
    // The row spans the header's length or the viewport's width, whichever is wider, so the
    // background fills the space past the last column too.
    const QRect row(columnViewportPosition(0), option.rect.y(), std::max(header()->length(), viewport()->width()), option.rect.height());

    // The bottom pixel row is left out of the background for the dotted separator.
    const QRect background(row.x(), row.y(), row.width(), row.height() - 1);
    if (selectionModel()->isRowSelected(index.row(), QModelIndex()))
        (hasFocus() ? m_selectedFocus : m_selectedNoFocus).DrawNineSlice(2, dc, background);
    else
        dc.fillRect(background, Qt::white);

    DrawRowText(dc, CellRect(row, m_textColumn).adjusted(6, 2, -6, -2), item->text);

    if (!item->bitmap.IsEmpty()) {
        const QRect cell = CellRect(row, m_thumbnailColumn).adjusted(6, 6, -6, -6);
        // The thumbnail is centred across its cell and set at the cell's top. Example: a cell from
        // x 6 to 70 and a 48-pixel bitmap give (6 + 70 - 48) / 2 = 14, so the bitmap spans 14 to
        // 62, centred on 38.
        item->bitmap.Draw(dc, (cell.x() + Right(cell) - item->bitmap.GetWidth()) / 2, cell.y(), 255);
    }

    // Folder rows get no mark, and no mark is drawn at all without a check column.
    if (item->kind != kMediaListFolder && m_checkColumn >= 0) {
        const CAlphaBitmap& mark = item->checked ? m_checked : m_unchecked;
        const QRect cell = CellRect(row, m_checkColumn);
        mark.Draw(dc, (cell.x() + Right(cell) - mark.GetWidth()) / 2, (cell.y() + Bottom(cell) - mark.GetHeight()) / 2, 255);
    }

    QPen separator(palette().color(QPalette::Button));
    separator.setStyle(Qt::DotLine);
    separator.setWidth(1);
    dc.setPen(separator);
    const int y = Bottom(row) - 1;
    // The separator lies on the row's last pixel row, inset 6 pixels from each side.
    dc.drawLine(row.x() + 6, y, Right(row) - 6 - 1, y);
    dc.restore();
}

void CMediaListCtrl::DrawRowText(QPainter& dc, const QRect& cell, const QString& text) const
{
    // Empty lines are dropped, so a blank line never adds height.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty() || cell.isEmpty())
        return;
    dc.save();
    dc.setClipRect(cell, Qt::IntersectClip);
    dc.setPen(Qt::black);

    dc.setFont(m_boldFont);
    const QFontMetrics boldMetrics(m_boldFont);
    // In the tabbed block every line, bold or not, steps down by this bold height.
    const int h = boldMetrics.height();
    // A line cut by the cell ends in an ellipsis; the row's tooltip holds all of it.
    dc.drawText(QRect(cell.x(), cell.y(), cell.width(), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
        boldMetrics.elidedText(lines.front(), Qt::ElideRight, cell.width()));

    const QFont& normal = font();
    const QFontMetrics metrics(normal);
    dc.setFont(normal);
    if (text.contains(QLatin1Char('\t'))) {
        // One tab stop for the whole block, just past its widest label, so the values line up.
        int widest = 0;
        for (const QString& line : lines) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            if (tab > 0)
                widest = std::max(widest, metrics.horizontalAdvance(line.left(tab)));
        }
        // Example: a widest label of 60 pixels gives stops at 74, 148 and so on. A part after a
        // tab starts at the next stop past x, so a label 80 pixels wide pushes its value to 148.
        const int stop = widest + 14;
        for (qsizetype k = 1; k < lines.size(); ++k) {
            const int y = cell.y() + int(k) * h;
            int x = 0;
            const QStringList parts = lines[k].split(QLatin1Char('\t'));
            for (qsizetype j = 0; j < parts.size(); ++j) {
                if (j > 0)
                    x = (x / stop + 1) * stop;
                // The width left up to the cell's right edge, never negative; each part is elided
                // to fit it.
                const int width = std::max(Right(cell) - (cell.x() + x), 0);
                dc.drawText(QRect(cell.x() + x, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    metrics.elidedText(parts[j], Qt::ElideRight, width));
                x += metrics.horizontalAdvance(parts[j]);
            }
        }
    } else if (lines.size() > 1) {
        // Without tabs, all the lines after the first are joined and word-wrapped in the area
        // below the bold line.
        const QRect rest(QPoint(cell.x(), cell.y() + h), QPoint(Right(cell) - 1, Bottom(cell) - 1));
        dc.drawText(rest, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines.mid(1).join(QLatin1Char('\n')));
    }
    dc.restore();
}

// Mouse and keys

void CMediaListCtrl::mousePressEvent(QMouseEvent* event)
{
    // The base handler runs first, so the press still selects as usual. A mark then toggles only
    // when the point falls inside the check cell of a row that is not a folder.
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (m_checkColumn >= 0) {
        const QPoint point = event->position().toPoint();
        // The row is looked up at the thumbnail column's x and the press's y.
        const QModelIndex index = indexAt(QPoint(columnViewportPosition(m_thumbnailColumn), point.y()));
        if (index.isValid()) {
            const QRect cellRow = visualRect(index);
            const QRect row(columnViewportPosition(0), cellRow.y(), header()->length(), cellRow.height());
            CMediaListItem* item = m_model->Item(index.row());
            // Folders have no mark to show, so they get none.
            if (item && item->kind != kMediaListFolder && CellRect(row, m_checkColumn).contains(point))
                m_model->SetChecked(index.row(), !item->checked);
        }
    }
    // Sent for every left press, whether a mark changed or not.
    emit Notify(MLN_CLICK);
}

void CMediaListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const CMediaListItem* item = m_model->Item(FocusedRow());
    if (!item)
        return;
    // A row without a shell item, such as those AddItem makes, is passed to the page as
    // MLN_ACTIVATE.
    if (!item->shellItem) {
        emit Notify(MLN_ACTIVATE);
        return;
    }
    // The child is appended to the current folder to get its full place. A folder opens in this
    // list, and a file plays unless the list is in device mode.
    CNameSpaceItem place = m_folder;
    place.Append(item->shellItem->GetList());
    if (CShellFolder::IsFolder(place)) {
        const ItemIdList list = place.GetList();
        FillFromFolder(&list);
        emit Notify(MLN_FOLDERCHANGED);
    } else if (!m_deviceMode) {
        Play();
    }
}

void CMediaListCtrl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
        Delete();
        break;
    case Qt::Key_F2:
        Rename();
        break;
    case Qt::Key_F5:
        // F5 relists only a folder listing.
        if (!m_deviceMode)
            RefreshKeepingMarks();
        break;
    case Qt::Key_Menu:
        // Handled here rather than as the context-menu event the key may also produce, so the
        // menu opens once.
        ShowContextMenu();
        event->accept();
        return;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void CMediaListCtrl::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void CMediaListCtrl::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void CMediaListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // Events from the keyboard are only accepted, since the Menu key has already opened the menu
    // in keyPressEvent.
    if (event->reason() != QContextMenuEvent::Keyboard)
        ShowContextMenu();
}

void CMediaListCtrl::ShowContextMenu()
{
    if (m_deviceMode) {
        // In device mode the page builds a menu of its own on MLN_CONTEXTMENU.
        emit Notify(MLN_CONTEXTMENU);
        return;
    }
    const bool file = FocusedFile() != nullptr;
    const bool selected = FirstSelectedRow() >= 0;
    QMenu menu(this);
    for (const Command id : { ID_PLAY, ID_OPEN_IN_EDITOR, ID_RENAME, ID_DELETE, ID_PROPERTIES }) {
        QAction* action = menu.addAction(CStringTable::ReplaceAppName(CStringTable::MenuText(IDR_MEDIA_LIST_MENU, id)));
        action->setData(int(id));
        // Properties needs only a selection; the other commands need the current row to be a file.
        action->setEnabled(id == ID_PROPERTIES ? selected : file);
        if (id == ID_PLAY)
            menu.setDefaultAction(action);
    }
    const QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    // The chosen action's data carries its command id.
    switch (chosen->data().toInt()) {
    case ID_PLAY:
        Play();
        break;
    case ID_OPEN_IN_EDITOR:
        OpenInVideoEditor();
        break;
    case ID_RENAME:
        Rename();
        break;
    case ID_DELETE:
        Delete();
        break;
    case ID_PROPERTIES:
        ShowProperties();
        break;
    default:
        break;
    }
}

// Commands

void CMediaListCtrl::Play()
{
    // A command that does nothing would leave the user guessing.
    if (const CMediaListItem* item = FocusedFile(); item && !PlayMediaFile(item->path))
        ShowError(QStringLiteral("No program on this computer plays %1.").arg(QFileInfo(item->path).fileName()), false);
}

void CMediaListCtrl::OpenInVideoEditor()
{
    if (const CMediaListItem* item = FocusedFile())
        OpenMediaFileInEditor(item->path);
}

void CMediaListCtrl::Rename()
{
    // No rename starts while a worker is still filling in rows.
    if (IsWorkerRunning())
        return;
    const int row = FirstSelectedRow();
    // Files and folders alike; a place without a path (the computer's volumes list) has no name
    // of its own to change.
    const CMediaListItem* item = m_model->Item(row);
    if (!item)
        return;
    // In device mode the row needs an edit name from SetItemEditName. Otherwise it needs a path
    // that is a file or an existing directory.
    if (m_deviceMode ? !item->editName : item->path.isEmpty() || (!item->IsFile() && !QFileInfo(item->path).isDir()))
        return;
    // While m_renameRow is set, RefreshKeepingMarks holds off, and OnEditReturn takes the row from
    // it.
    m_renameRow = row;

    const QModelIndex index = m_model->index(row, m_textColumn);
    scrollTo(index);
    const QRect cellRow = visualRect(index);
    const QRect rowRect(columnViewportPosition(0), cellRow.y(), header()->length(), cellRow.height());
    const QRect editor = CellRect(rowRect, m_textColumn).adjusted(2, 2, -2, -2);

    if (!m_edit) {
        // The editor is made once, on the viewport, and reused for every rename.
        m_edit = new CMLCEdit(viewport());
        connect(m_edit, &CMLCEdit::Return, this, &CMediaListCtrl::OnEditReturn);
        connect(m_edit, &CMLCEdit::Escape, this, &CMediaListCtrl::OnEditEscape);
    }
    StopWorker();
    m_edit->setGeometry(editor);
    m_edit->show();
    // A path loses only its last suffix, so "a.b.mp4" is offered as "a.b".
    m_edit->setText(m_deviceMode ? *item->editName : QFileInfo(item->path).completeBaseName());
    m_edit->selectAll();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CMediaListCtrl::OnEditReturn()
{
    // Taken first: hiding the focused editor makes it lose the focus, which commits again.
    const int row = std::exchange(m_renameRow, -1);
    const bool hadFocus = m_edit->hasFocus();
    const QString name = m_edit->text();
    m_edit->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
    const CMediaListItem* item = m_model->Item(row);
    if (!item)
        return;
    if (m_deviceMode) {
        // The page's rows stand for what only the page knows; the names are its to keep.
        if (item->editName)
            emit ItemRenamed(row, name);
        return;
    }
    QString why;
    // A failure without a reason shows nothing. The list is relisted either way.
    if (!RenameMediaFile(item->path, name, &why) && !why.isEmpty())
        ShowError(why, false);
    Refresh();
    emit Notify(MLN_RENAMED);
}

void CMediaListCtrl::OnEditEscape()
{
    // Nothing is renamed; the focus goes back to the list if the editor had it.
    m_renameRow = -1;
    const bool hadFocus = m_edit->hasFocus();
    m_edit->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void CMediaListCtrl::CancelRename()
{
    m_renameRow = -1;
    // Called before the rows are cleared, so that an open editor does not stay over a row that is
    // gone.
    if (m_edit && m_edit->isVisible())
        m_edit->hide();
}

void CMediaListCtrl::Delete()
{
    if (m_deviceMode) {
        // In device mode the page does the deleting on MLN_DELETEREQUEST.
        emit Notify(MLN_DELETEREQUEST);
        return;
    }
    const QList<int> rows = GetSelectedRows();
    if (rows.isEmpty())
        return;
    // What was selected when the user asked, whatever the list shows after the question.
    QStringList files;
    for (int row : rows) {
        const CMediaListItem* item = m_model->Item(row);
        if (item && item->IsFile())
            files.append(item->path);
    }
    // What goes where, by name when it is one file.
    const QString what = files.size() == 1 ? QStringLiteral("\u201C%1\u201D").arg(QFileInfo(files.front()).fileName())
                                           : QStringLiteral("%1 files").arg(files.size());
    // Example: one selected file named clip.mp4 adds the line that “clip.mp4” will be moved to the
    // Trash. Folder rows are not counted.
    if (!AskText(CStringTable::Text(IDS_ASK_DELETE) + QStringLiteral("\n\n%1 will be moved to the Trash.").arg(what), QMessageBox::Question))
        return;
    // The worker is stopped before anything is removed; the Refresh below starts a fresh one.
    StopWorker();
    QStringList notTrashed, notDeleted;
    TrashMediaFiles(files, &notTrashed);
    // A file system without a Trash (a stick, a network share): once more, since there is no
    // way back.
    if (!notTrashed.isEmpty()) {
        const QString rest = notTrashed.size() == 1 ? QStringLiteral("\u201C%1\u201D").arg(QFileInfo(notTrashed.front()).fileName())
                                                    : QStringLiteral("%1 files").arg(notTrashed.size());
        if (AskText(QStringLiteral("%1 cannot be moved to the Trash here. Delete for good? It cannot be brought back.").arg(rest), QMessageBox::Warning))
            DeleteMediaFiles(notTrashed, &notDeleted);
    }
    // Names every file that could not be deleted for good, joined by commas.
    if (!notDeleted.isEmpty())
        ShowError(QStringLiteral("Could not delete %1.").arg(notDeleted.join(QStringLiteral(", "))), false);
    Refresh();
    emit Notify(MLN_DELETED);
}

void CMediaListCtrl::ShowProperties()
{
    // Shows the properties of the first selected row, whether it is a folder or a file.
    if (const CMediaListItem* item = m_model->Item(FirstSelectedRow()))
        ShowMediaFileProperties(this, *item);
}

} // namespace vidlume
