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
    constexpr int kSliderRange = 1000; // thousandths of the title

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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(CStringTable::DialogText(IDD_TITLE_PROPERTIES, 0));
    m_audio = Named(new QComboBox, IDC_AUDIO);
    m_subtitles = Named(new QComboBox, IDC_SUBTITLES);
    m_preview = Named(new CVideoPreview, IDC_PREVIEW);
    m_preview->setMinimumSize(360, 288);
    m_setStart = Named(new QPushButton(CStringTable::DialogText(IDD_TITLE_PROPERTIES, IDC_SET_START)), IDC_SET_START);
    m_setStop = Named(new QPushButton(CStringTable::DialogText(IDD_TITLE_PROPERTIES, IDC_SET_STOP)), IDC_SET_STOP);
    m_play = Named(new QPushButton(CStringTable::LoadString(IDS_PLAY)), IDC_PLAY);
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
    buttons->addWidget(m_setStop);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(streams);
    layout->addWidget(new QLabel(CStringTable::DialogLabel(IDD_TITLE_PROPERTIES, 2)));
    layout->addWidget(m_preview, 1);
    layout->addWidget(m_slider);
    layout->addLayout(buttons);
    layout->addLayout(bottom);

    // The sound streams of the title set. The subtitles: each stream of the set, then an entry
    // for none.
    const CTitleSetInfo* set = title->m_titleSet;
    const int audioCount = set ? set->GetAudioStreamCount() : 0;
    for (int i = 0; i < audioCount; ++i)
        m_audio->addItem(set->GetAudioName(i));
    m_audio->setCurrentIndex(title->m_audioStream < audioCount ? title->m_audioStream : -1);
    const int subtitleCount = set ? int(set->m_subtitles.size()) : 0;
    for (int i = 0; i < subtitleCount; ++i)
        m_subtitles->addItem(set->GetSubtitleName(i), i);
    m_subtitles->addItem(set ? set->GetSubtitleName(subtitleCount) : QString(), -1);
    m_subtitles->setCurrentIndex(m_subtitles->findData(title->m_subtitleStream < subtitleCount ? std::max(title->m_subtitleStream, -1) : -1));
    m_slider->setRange(0, kSliderRange);

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    m_player = new CPreviewPlayer(m_preview, this);
    m_hasPreview = BuildPreview();
    if (m_hasPreview && title->m_startPosition != -1 && title->m_stopPosition != -1)
        m_slider->SetSelection(SliderValue(title->m_startPosition), SliderValue(title->m_stopPosition));
    QApplication::restoreOverrideCursor();

    connect(m_audio, &QComboBox::activated, this, &CTitlePropertiesDlg::OnAudioChanged);
    connect(m_subtitles, &QComboBox::activated, this, &CTitlePropertiesDlg::OnSubtitlesChanged);
    connect(m_play, &QPushButton::clicked, this, &CTitlePropertiesDlg::OnPlay);
    connect(m_setStart, &QPushButton::clicked, this, &CTitlePropertiesDlg::OnSetStart);
    connect(m_setStop, &QPushButton::clicked, this, &CTitlePropertiesDlg::OnSetStop);
    connect(m_slider, &QSlider::sliderMoved, this, &CTitlePropertiesDlg::OnSliderMoved);
    connect(m_slider, &QSlider::actionTriggered, this, [this] { OnSliderMoved(m_slider->sliderPosition()); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_timer, &QTimer::timeout, this, &CTitlePropertiesDlg::OnTimer);
    connect(m_player, &CPreviewPlayer::Ended, this, [this] { ShowPlayText(false); });
    connect(m_player, &CPreviewPlayer::Failed, this, [this](qint32, const QString& text) {
        ShowPlayText(false);
        ShowError(text, true);
    });
}

CTitlePropertiesDlg::~CTitlePropertiesDlg()
{
    m_player->Close();
}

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
    m_timer->stop();
    m_player->Close();
    CBaseDialog::done(result);
}

REFERENCE_TIME CTitlePropertiesDlg::Duration() const
{
    const REFERENCE_TIME duration = m_player->GetDuration();
    return duration > 0 ? duration : 1;
}

int CTitlePropertiesDlg::SliderValue(REFERENCE_TIME position) const
{
    return int(position * kSliderRange / Duration());
}

void CTitlePropertiesDlg::ShowPlayText(bool playing)
{
    m_play->setText(CStringTable::LoadString(playing ? IDS_STOP : IDS_PLAY));
}

void CTitlePropertiesDlg::OnAudioChanged(int index)
{
    if (index < 0 || index == m_title->m_audioStream)
        return;
    m_title->m_audioStream = index;
    m_hasPreview = BuildPreview();
}

void CTitlePropertiesDlg::OnSubtitlesChanged(int index)
{
    const int stream = m_subtitles->itemData(index).toInt();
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
    if (m_player->IsPlaying() && !m_slider->isSliderDown())
        m_slider->setValue(SliderValue(m_player->GetPosition()));
}

void CTitlePropertiesDlg::OnSliderMoved(int value)
{
    m_player->Seek(REFERENCE_TIME(value) * Duration() / kSliderRange);
}

void CTitlePropertiesDlg::OnSetStart()
{
    m_title->m_startPosition = m_player->GetPosition();
    const int p = SliderValue(m_title->m_startPosition);
    m_slider->SetSelection(p, std::max(m_slider->GetSelectionEnd(), p));
}

void CTitlePropertiesDlg::OnSetStop()
{
    m_title->m_stopPosition = m_player->GetPosition();
    const int p = SliderValue(m_title->m_stopPosition);
    m_slider->SetSelection(std::min(m_slider->GetSelectionStart(), p), p);
}

} // namespace vidlume
