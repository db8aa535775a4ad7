/*
 * A dialog for one DVD title: it chooses the title's sound and subtitle streams, plays a preview,
 * and marks a start and a stop on a slider. The constructor builds the controls, fills the two
 * lists from the title set, opens the preview through BuildPreview, and then shows any stored
 * positions. Every choice is written at once into the CTitleInfo it was given. Changing a stream
 * rebuilds the preview graph. A timer moves the slider along with playback, and moving the slider
 * seeks the player. A position of -1 means no bound, and Clear sets both bounds to -1 again.
 */
#include "CTitlePropertiesDlg.h"

#include "devices/CTitleInfo.h"
#include "devices/CVideoDVDSrcDev.h"
#include "platform/com/CClassRegistry.h"
#include "platform/errors/ErrorReporting.h"
#include "res/CStringTable.h"
#include "ui/CPreviewPlayer.h"
#include "ui/CSelectionSlider.h"
#include "ui/CVideoPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr unsigned IDD_TITLE_PROPERTIES = 355, IDS_STOP = 238, IDS_PLAY = 241;
    constexpr int IDC_AUDIO = 1041, IDC_SUBTITLES = 1042, IDC_SLIDER = 1043, IDC_SET_START = 1044, IDC_SET_STOP = 1045,
                  IDC_PREVIEW = 1046, IDC_PLAY = 1047, IDOK_BUTTON = 1;
    // A title position maps onto the slider as position * 1000 / duration, so a position halfway
    // through the title stands at 500.
    constexpr int kSliderRange = 1000; // thousandths of the title

    // Gives the control its id, written as decimal text, as its object name, and returns it so
    // that creating and naming fit in one expression.
    template <class Control>
    Control* Named(Control* control, int id)
    {
        control->setObjectName(QString::number(id));
        return control;
    }
} // namespace

CTitlePropertiesDlg::CTitlePropertiesDlg(CVideoDVDSrcDev* device, CTitleInfo* title, QWidget* parent)
    : CBaseDialog(parent), m_device(device), m_title(title)
{
    // The wait cursor covers building the preview graph below and is taken off at the end of the
    // constructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(CStringTable::DialogText(IDD_TITLE_PROPERTIES, 0));
    m_audio = Named(new QComboBox, IDC_AUDIO);
    m_subtitles = Named(new QComboBox, IDC_SUBTITLES);
    m_preview = Named(new CVideoPreview, IDC_PREVIEW);
    m_preview->setMinimumSize(360, 288);
    m_setStart = Named(new QPushButton(CStringTable::DialogText(IDD_TITLE_PROPERTIES, IDC_SET_START)), IDC_SET_START);
    m_setStop = Named(new QPushButton(CStringTable::DialogText(IDD_TITLE_PROPERTIES, IDC_SET_STOP)), IDC_SET_STOP);
    m_play = Named(new QPushButton(CStringTable::LoadString(IDS_PLAY)), IDC_PLAY);
    m_clear = new QPushButton(QStringLiteral("Clear"));
    m_clear->setToolTip(QStringLiteral("Convert the whole title"));
    m_startText = new QLabel;
    m_stopText = new QLabel;
    m_message = new QLabel;
    m_message->setWordWrap(true);
    m_slider = Named(new CSelectionSlider, IDC_SLIDER);
    auto* ok = Named(new QPushButton(CStringTable::DialogText(IDD_TITLE_PROPERTIES, IDOK_BUTTON)), IDOK_BUTTON);
    ok->setDefault(true);

    auto* streams = new QGridLayout;
    streams->addWidget(new QLabel(CStringTable::DialogLabel(IDD_TITLE_PROPERTIES, 0)), 0, 0);
    streams->addWidget(m_audio, 0, 1);
    streams->addWidget(new QLabel(CStringTable::DialogLabel(IDD_TITLE_PROPERTIES, 1)), 1, 0);
    streams->addWidget(m_subtitles, 1, 1);
    streams->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_play);
    buttons->addStretch();
    buttons->addWidget(m_setStart);
    buttons->addWidget(m_startText);
    buttons->addSpacing(12);
    buttons->addWidget(m_setStop);
    buttons->addWidget(m_stopText);
    buttons->addSpacing(12);
    buttons->addWidget(m_clear);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(streams);
    layout->addWidget(new QLabel(CStringTable::DialogLabel(IDD_TITLE_PROPERTIES, 2)));
    layout->addWidget(m_preview, 1);
    layout->addWidget(m_slider);
    layout->addLayout(buttons);
    layout->addWidget(m_message);
    layout->addLayout(bottom);

    // The sound streams of the title set. The subtitles: each stream of the set, then an entry
    // for none.
    const CTitleSetInfo* set = title->m_titleSet;
    const int audioCount = set ? set->GetAudioStreamCount() : 0;
    for (int i = 0; i < audioCount; ++i)
        m_audio->addItem(set->GetAudioName(i));
    // A stored stream beyond the set's streams selects no entry: with two streams, stream 3 gives
    // index -1.
    m_audio->setCurrentIndex(title->m_audioStream < audioCount ? title->m_audioStream : -1);
    const int subtitleCount = set ? int(set->m_subtitles.size()) : 0;
    for (int i = 0; i < subtitleCount; ++i)
        m_subtitles->addItem(set->GetSubtitleName(i), i);
    m_subtitles->addItem(set ? set->GetSubtitleName(subtitleCount) : QString(), -1);
    // A stream below -1 counts as -1, and so does one at or past the count: with three subtitles,
    // stream 5 finds the none entry.
    m_subtitles->setCurrentIndex(m_subtitles->findData(title->m_subtitleStream < subtitleCount ? std::max(title->m_subtitleStream, -1) : -1));
    m_slider->setRange(0, kSliderRange);

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    m_player = new CPreviewPlayer(m_preview, this);
    // The preview must be open before the stored positions are shown, since SliderValue divides by
    // the duration the player reports.
    m_hasPreview = BuildPreview();
    // A bound that is not set takes the slider's end: with no start and a stop halfway, the
    // selection is (0, 500).
    if (m_hasPreview && (title->m_startPosition != -1 || title->m_stopPosition != -1))
        m_slider->SetSelection(title->m_startPosition != -1 ? SliderValue(title->m_startPosition) : 0,
            title->m_stopPosition != -1 ? SliderValue(title->m_stopPosition) : kSliderRange);
    ShowPositions();
    QApplication::restoreOverrideCursor();

    connect(m_audio, &QComboBox::activated, this, &CTitlePropertiesDlg::OnAudioChanged);
    connect(m_subtitles, &QComboBox::activated, this, &CTitlePropertiesDlg::OnSubtitlesChanged);
    connect(m_play, &QPushButton::clicked, this, &CTitlePropertiesDlg::OnPlay);
    connect(m_setStart, &QPushButton::clicked, this, &CTitlePropertiesDlg::OnSetStart);
    connect(m_setStop, &QPushButton::clicked, this, &CTitlePropertiesDlg::OnSetStop);
    connect(m_clear, &QPushButton::clicked, this, &CTitlePropertiesDlg::OnClear);
    connect(m_slider, &QSlider::sliderReleased, this, &CTitlePropertiesDlg::OnSliderReleased);
    connect(m_slider, &QSlider::sliderMoved, this, &CTitlePropertiesDlg::OnSliderMoved);
    // Clicks on the groove and key presses trigger actions but no sliderMoved. sliderPosition
    // already holds the value the action will set, so the preview follows these too.
    connect(m_slider, &QSlider::actionTriggered, this, [this] { OnSliderMoved(m_slider->sliderPosition()); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_timer, &QTimer::timeout, this, &CTitlePropertiesDlg::OnTimer);
    connect(m_player, &CPreviewPlayer::Ended, this, [this] { ShowPlayText(false); });
    // A playback failure puts the button back to Play before the error is shown.
    connect(m_player, &CPreviewPlayer::Failed, this, [this](qint32, const QString& text) {
        ShowPlayText(false);
        ShowError(text, true);
    });
}

CTitlePropertiesDlg::~CTitlePropertiesDlg()
{
    m_player->Close();
}

// The timer and the old player are stopped before the graph is replaced. On any failure the player
// and graph are released and false is returned, so the timer only runs while a graph is open.
bool CTitlePropertiesDlg::BuildPreview()
{
    m_timer->stop();
    m_player->Close();
    m_graph.Reset();
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, &m_graph);
    ComPtr<IPin> video, audio;
    if (SUCCEEDED(hr))
        hr = m_device->BuildTitleGraph(m_graph.Get(), *m_title, &video, &audio, nullptr);
    if (SUCCEEDED(hr))
        hr = m_player->Open(m_graph.Get(), video.Get(), audio.Get());
    if (FAILED(hr)) {
        m_player->Close();
        m_graph.Reset();
        return false;
    }
    m_timer->start();
    // A fresh graph is not playing, so the button reads Play.
    ShowPlayText(false);
    return true;
}

void CTitlePropertiesDlg::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // A title whose preview cannot be built (a filter missing, the disc taken out) has nothing to
    // show: the dialog ends at once, as if confirmed.
    if (!m_hasPreview)
        QTimer::singleShot(0, this, &QDialog::accept);
}

void CTitlePropertiesDlg::done(int result)
{
    // Every way out, including the queued accept of a title without a preview, stops the timer and
    // the player first.
    m_timer->stop();
    m_player->Close();
    CBaseDialog::done(result);
}

REFERENCE_TIME CTitlePropertiesDlg::Duration() const
{
    const REFERENCE_TIME duration = m_player->GetDuration();
    // The duration is at least 1, so SliderValue never divides by zero when the player reports
    // none.
    return duration > 0 ? duration : 1;
}

int CTitlePropertiesDlg::SliderValue(REFERENCE_TIME position) const
{
    // The product is formed in REFERENCE_TIME before dividing: with a duration of 3000, a position
    // of 1500 gives 500.
    return int(position * kSliderRange / Duration());
}

void CTitlePropertiesDlg::ShowPlayText(bool playing)
{
    m_play->setText(CStringTable::LoadString(playing ? IDS_STOP : IDS_PLAY));
}

void CTitlePropertiesDlg::OnAudioChanged(int index)
{
    // A combo index of -1, or the stream already in use, leaves the graph as it is.
    if (index < 0 || index == m_title->m_audioStream)
        return;
    m_title->m_audioStream = index;
    m_hasPreview = BuildPreview();
}

void CTitlePropertiesDlg::OnSubtitlesChanged(int index)
{
    const int stream = m_subtitles->itemData(index).toInt();
    // The comparison uses the entry's stream data, so picking none when -1 is already stored does
    // nothing.
    if (index < 0 || stream == m_title->m_subtitleStream)
        return;
    m_title->m_subtitleStream = stream;
    m_hasPreview = BuildPreview();
}

void CTitlePropertiesDlg::OnPlay()
{
    // Stopping keeps the picture where it is, so that it can become the start or the stop.
    if (m_player->IsPlaying()) {
        ShowPlayText(false);
        m_player->Pause();
    } else {
        ShowPlayText(true);
        m_player->Play();
    }
}

void CTitlePropertiesDlg::OnTimer()
{
    // While the user holds the slider it is not moved, so playback does not fight the drag.
    if (m_player->IsPlaying() && !m_slider->isSliderDown())
        m_slider->setValue(SliderValue(m_player->GetPosition()));
}

void CTitlePropertiesDlg::OnSliderMoved(int value)
{
    // This inverts SliderValue: with a duration of 3000, a value of 500 seeks to 1500.
    m_player->Seek(REFERENCE_TIME(value) * Duration() / kSliderRange);
}

void CTitlePropertiesDlg::OnSliderReleased()
{
    // However fast the drag went, the picture ends where the slider stands: that is the point
    // the buttons take.
    OnSliderMoved(m_slider->value());
}

void CTitlePropertiesDlg::ShowPositions()
{
    m_startText->setText(CVideoDVDSrcDev::FormatPosition(m_title->m_startPosition));
    m_stopText->setText(CVideoDVDSrcDev::FormatPosition(m_title->m_stopPosition));
    m_clear->setEnabled(m_title->m_startPosition != -1 || m_title->m_stopPosition != -1);
}

void CTitlePropertiesDlg::OnSetStart()
{
    const REFERENCE_TIME position = m_player->GetPosition();
    // A start equal to the stop is refused as well. The check applies only when a stop is set.
    if (m_title->m_stopPosition != -1 && position >= m_title->m_stopPosition) {
        m_message->setText(QStringLiteral("The start must come before the stop (%1). Choose an earlier picture, or Clear.")
                               .arg(CVideoDVDSrcDev::FormatPosition(m_title->m_stopPosition)));
        return;
    }
    m_message->clear();
    m_title->m_startPosition = position;
    const int p = SliderValue(position);
    // The selection runs from the new start to the stop, or to the slider's end when no stop is
    // set.
    m_slider->SetSelection(p, m_title->m_stopPosition != -1 ? SliderValue(m_title->m_stopPosition) : kSliderRange);
    ShowPositions();
}

void CTitlePropertiesDlg::OnSetStop()
{
    const REFERENCE_TIME position = m_player->GetPosition();
    // An unset start counts as 0, so a stop at the very beginning is always refused.
    if (position <= std::max<REFERENCE_TIME>(m_title->m_startPosition, 0)) {
        m_message->setText(QStringLiteral("The stop must come after the start (%1). Choose a later picture, or Clear.")
                               .arg(CVideoDVDSrcDev::FormatPosition(std::max<REFERENCE_TIME>(m_title->m_startPosition, 0))));
        return;
    }
    m_message->clear();
    m_title->m_stopPosition = position;
    const int p = SliderValue(position);
    // The selection runs from the start, or 0 when none is set, to the new stop.
    m_slider->SetSelection(m_title->m_startPosition != -1 ? SliderValue(m_title->m_startPosition) : 0, p);
    ShowPositions();
}

void CTitlePropertiesDlg::OnClear()
{
    // With both bounds at -1 the whole title is converted, and ShowPositions disables Clear again.
    m_title->m_startPosition = -1;
    m_title->m_stopPosition = -1;
    m_slider->SetSelection(0, -1);
    m_message->clear();
    ShowPositions();
}

} // namespace vidlume
