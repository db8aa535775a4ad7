/*
 * Provides the main window's surface: a source tab strip on the left, a target strip on the right,
 * the selected devices' pages inside them, a transfer button in the 80-pixel gap between, and a
 * status panel along the bottom. Clicks and mouse moves go to the strips and the panel, after
 * which PlacePages shows the selected pages. OnTimer runs every 100 ms and whenever the document's
 * running task has news; it polls the document and repaints the panel only when the panel's state
 * changed. It also writes a disc-information XML file for the selected target and starts the
 * program in kCoverEditor with it.
 */
#include "CQuillmoorView.h"

#include "app/CSetupWizard.h"
#include "devices/CSourceDevice.h"
#include "devices/CTargetDevice.h"
#include "platform/files/FileNames.h"
#include "platform/settings/CSettingsStore.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"
#include "ui/CDevicePage.h"
#include "ui/CFlatButton.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <tinyxml2.h>

namespace vidlume {

namespace {
    constexpr unsigned IDB_BACKGROUND = 327, IDB_TRANSFER = 314;
    constexpr unsigned IDS_UNTITLED_ARTIST = 279;
    constexpr int IDC_TRANSFER = 100;
    constexpr int kPanelHeight = 40;   // the panel fill bitmap's height
    constexpr int kTabRowHeight = 72;  // the selected-tab highlight's height
    constexpr int kPageMargin = 12;
    const char* const kCoverEditor = "Sleevo.exe";
}

// The button must exist before BuildStrips and PlacePages, which end in UpdateTransferButton. The
// document's poll request becomes this view's OnTimer, and the poller it replaces is kept in
// m_previousPoll for giving back.
CQuillmoorView::CQuillmoorView(CQuillmoorDoc* document, QWidget* parent)
    : QWidget(parent), m_document(document), m_panel(document)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_background.LoadFromResource(IDB_BACKGROUND);

    m_transfer = new CFlatButton(this);
    m_transfer->setObjectName(QString::number(IDC_TRANSFER));
    m_transfer->setText(QStringLiteral("Transfer"));
    m_transfer->SetIcon(IDB_TRANSFER);
    m_transfer->SetEraseHandler(this);
    m_transfer->SetColors(palette().color(QPalette::Window), QColor(212, 232, 255), Qt::white, Qt::black);
    m_transfer->resize(80, 80);
    connect(m_transfer, &CFlatButton::clicked, this, &CQuillmoorView::OnTransfer);

    m_source.SetOwner(this);
    m_target.SetOwner(this);
    BuildStrips();
    PlacePages();
    m_document->AddObserver(this);
    connect(&m_timer, &QTimer::timeout, this, &CQuillmoorView::OnTimer);
    m_timer.start(100);
    m_previousPoll = m_document->SetPollRequest([this] { OnTimer(); });
}

// Stopping the timer and giving back the previous poller first means the document no longer calls
// into this view. Pages are unparented because a QWidget deletes its children, and the devices own
// them.
CQuillmoorView::~CQuillmoorView()
{
    m_timer.stop();
    m_document->SetPollRequest(std::move(m_previousPoll));
    m_document->RemoveObserver(this);
    // The devices own their pages: take them back out of the window before it goes.
    for (const auto& device : m_document->GetDevices()) {
        if (CDevicePage* page = CDevicePage::FromDevice(device.get()); page && page->parentWidget() == this) {
            page->hide();
            page->SetEraseHandler(nullptr);
            page->setParent(nullptr);
        }
    }
}

CBaseDevice* CQuillmoorView::GetSelectedDevice(const CDeviceTabHandler& strip) const
{
    const Guid id = strip.GetSelectedId();
    return id == Guid {} ? nullptr : m_document->FindDeviceById(id);
}

// Tabs are rebuilt from scratch on each call, but a page is created only once, with this view as
// its parent. A device whose entry under Devices is 0 gets no tab, though its page is still
// created; a missing entry counts as 1.
void CQuillmoorView::BuildStrips()
{
    m_source.RemoveAllTabs();
    m_target.RemoveAllTabs();
    for (const auto& device : m_document->GetDevices()) {
        CAlphaBitmap icon;
        icon.LoadFromResource(unsigned(device->GetPicture()));
        CDevicePage* page = CDevicePage::FromDevice(device.get());
        if (page && page->parentWidget() != this)
            page->Create(this);
        if (CSettingsStore::GetProfileInt(QStringLiteral("Devices"), device->GetName(), 1) == 0)
            continue;
        CDeviceTabHandler& strip = device->GetKind() == kSourceDevice ? m_source : m_target;
        if (page)
            page->SetEraseHandler(&strip);
        strip.AddTab(device->GetName(), icon, device->GetId());
    }
}

// Only an accepted wizard rebuilds the strips from the settings and places the pages again.
void CQuillmoorView::OnSetupWizard()
{
    CSetupWizard wizard(window());
    if (wizard.exec() != QDialog::Accepted)
        return;
    BuildStrips();
    PlacePages();
    update();
}

// Only the pages of the selected source and target are shown, and a device with the empty id never
// is. A page fills its strip's page frame inset 12 on each side, so a frame from x 8 to 359 gives
// a page from 20 to 347.
void CQuillmoorView::PlacePages()
{
    const Guid sourceId = m_source.GetSelectedId(), targetId = m_target.GetSelectedId();
    for (const auto& device : m_document->GetDevices()) {
        CDevicePage* page = CDevicePage::FromDevice(device.get());
        if (!page || !page->IsCreated())
            continue;
        const Guid& id = device->GetId();
        const CDeviceTabHandler* strip = id == Guid {} ? nullptr : id == sourceId ? &m_source : id == targetId ? &m_target : nullptr;
        if (!strip) {
            page->hide();
            continue;
        }
        page->setEnabled(true);
        page->setGeometry(strip->GetPageFrame().adjusted(kPageMargin, kPageMargin, -kPageMargin, -kPageMargin));
        page->show();
    }
    UpdateTransferButton();
}

void CQuillmoorView::UpdateTransferButton()
{
    CBaseDevice* source = GetSelectedDevice(m_source);
    CBaseDevice* target = GetSelectedDevice(m_target);
    m_transfer->setEnabled(source && target && source->IsAvailable() && target->IsAvailable());
}

void CQuillmoorView::Layout(int cx, int cy)
{
    const int H = kPanelHeight, T = kTabRowHeight;
    m_source.SetRects(QRect(QPoint(8, 8), QPoint((cx - 80) / 2 - 1, cy - H - 8 - 1)),
        QRect(QPoint(8, 8 + T), QPoint((cx - 80) / 2 - 1, cy - H - 8 - 1)));
    m_target.SetRects(QRect(QPoint((cx + 80) / 2, 8), QPoint(cx - 8 - 1, cy - H - 8 - 1)),
        QRect(QPoint((cx + 80) / 2, 8 + T), QPoint(cx - 8 - 1, cy - H - 8 - 1)));
    m_transfer->setGeometry((cx - 80) / 2, cy / 2 - H, 80, 80);
    m_panel.SetRect(QRect(0, cy - H, cx, H));
    PlacePages();
}

void CQuillmoorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout(width(), height());
}

// Only the part above the panel is filled: 800 by 600 gives an 800 by 560 stretch, cached until
// the size changes. With no height above the panel, nothing is drawn.
void CQuillmoorView::EraseBackground(QPainter& dc)
{
    // Every mouse move repaints the view: stretch the background once per size, not per paint.
    const QSize size(width(), std::max(0, height() - kPanelHeight));
    if (size.isEmpty())
        return;
    if (m_scaledBackground.size() != size) {
        m_scaledBackground = QPixmap(size);
        QPainter scaled(&m_scaledBackground);
        m_background.Draw(scaled, 255, QRect(QPoint(0, 0), size), QRect(QPoint(0, 0), m_background.GetSize()));
    }
    dc.drawPixmap(0, 0, m_scaledBackground);
}

// Later calls draw over earlier ones: the background, the panel, then the target and source
// strips. The pages are child widgets and paint themselves.
void CQuillmoorView::paintEvent(QPaintEvent*)
{
    // Qt paints widgets into a back buffer already: the whole surface reaches the screen at once.
    QPainter dc(this);
    EraseBackground(dc);
    m_panel.Draw(dc);
    m_target.Draw(dc);
    m_source.Draw(dc);
}

// Passing the panel's rect makes Qt hide the tip once the mouse leaves the panel; returning true
// stops the default tooltip handling.
bool CQuillmoorView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A transfer's status cut to fit the panel shows whole under the mouse.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString whole = m_panel.ToolTipAt(help->pos());
        if (whole.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), whole, this, m_panel.GetRect());
        return true;
    }
    return QWidget::event(event);
}

// Repaints each strip from its top to 5 pixels below its page frame's top, which is y 8 to 85 in
// the 800 by 600 layout, and then the panel.
void CQuillmoorView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_source.OnMouseMove(point);
    m_target.OnMouseMove(point);
    m_panel.OnMouseMove(point);
    // Only the tab rows and the panel show hover states; the pages need not repaint.
    for (const CDeviceTabHandler* strip : { &m_source, &m_target })
        update(QRect(strip->GetStrip().topLeft(), QPoint(strip->GetStrip().right(), strip->GetPageFrame().top() + 5)));
    update(m_panel.GetRect());
    QWidget::mouseMoveEvent(event);
}

// Every left click goes to both strips and the panel; then the pages are placed again and the
// whole view repainted, since the selected tabs may have changed.
void CQuillmoorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        m_source.OnClick(point);
        m_target.OnClick(point);
        m_panel.OnClick(point);
        PlacePages();
        update();
    }
    QWidget::mousePressEvent(event);
}

// Runs from the timer and from the document's poll request. The panel gets the new state and a
// repaint only when idle, status or progress differs from the last values.
void CQuillmoorView::OnTimer()
{
    QString status;
    bool idle = true;
    float progress = 0;
    // Nothing reported (a nested poll, or a task that failed to start): the panel stays as it is.
    if (!m_document->PollTasks(&status, &idle, &progress))
        return;
    if (idle == m_idle && status == m_status && progress == m_progress)
        return;
    m_idle = idle;
    m_status = status;
    m_progress = progress;
    m_panel.SetState(idle, status, progress);
    update(m_panel.GetRect());
}

void CQuillmoorView::OnTransfer()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* source = dynamic_cast<CSourceDevice*>(GetSelectedDevice(m_source));
    auto* target = dynamic_cast<CTargetDevice*>(GetSelectedDevice(m_target));
    QApplication::restoreOverrideCursor();
    // The source may ask whether to take the selected items; no wait cursor over a question.
    if (source && target)
        m_document->QueueTransfer(source, nullptr, target);
}

void CQuillmoorView::OnDocumentEvent(int code, CTranscodeTask*)
{
    if (code == kDeviceArrived || code == kDeviceRemoved)
        UpdateTransferButton();
}

// Writes a discinfo root with disctitle and discartist field elements and a tracklist of track
// elements, each with a title, artist and playtime, all as UTF-8. An empty list gives an empty
// tracklist. Returns true only when the file was saved.
bool WriteDiscInformation(const QString& path, const QString& title, const QString& artist, const QList<CDeviceTitle*>& tracks)
{
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\""));
    tinyxml2::XMLElement* root = document.NewElement("discinfo");
    document.InsertEndChild(root);
    const auto field = [&](const char* name, const QString& text) {
        tinyxml2::XMLElement* element = root->InsertNewChildElement("field");
        element->SetAttribute("name", name);
        element->SetText(text.toUtf8().constData());
    };
    field("disctitle", title);
    field("discartist", artist);
    tinyxml2::XMLElement* list = root->InsertNewChildElement("tracklist");
    for (const CDeviceTitle* track : tracks) {
        tinyxml2::XMLElement* element = list->InsertNewChildElement("track");
        element->InsertNewChildElement("title")->SetText(track->m_title.toUtf8().constData());
        element->InsertNewChildElement("artist")->SetText(track->m_artist.toUtf8().constData());
        element->InsertNewChildElement("playtime")->SetText(track->m_playtime.toUtf8().constData());
    }
    return document.SaveFile(EncodeFileName(path).constData()) == tinyxml2::XML_SUCCESS;
}

// The file is written only when the selected target supplies titles, to New.xml in a folder under
// the application-data folder, replacing any earlier one; otherwise the program starts with no
// argument. The titles are deleted whether or not GetTitles succeeded.
void CQuillmoorView::OnCoverEditor()
{
    QString path;
    if (auto* target = dynamic_cast<CTargetDevice*>(GetSelectedDevice(m_target))) {
        QList<CDeviceTitle*> titles;
        if (target->GetTitles(&titles)) {
            const QString folder = CShell::GetAppDataFolder() + QStringLiteral("/Norvex");
            QDir().mkpath(folder);
            path = folder + QStringLiteral("/New.xml");
            WriteDiscInformation(path, target->GetVolumeName(), CStringTable::LoadString(IDS_UNTITLED_ARTIST), titles);
        }
        qDeleteAll(titles);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CShell::StartProgram(QString::fromLatin1(kCoverEditor), path.isEmpty() ? QStringList() : QStringList { path });
    QApplication::restoreOverrideCursor();
}

} // namespace vidlume
