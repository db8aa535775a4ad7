#pragma once
// The properties of one DVD title: which sound and which subtitles it is converted with, and
// where it starts and stops, chosen while watching a preview of the title. Every choice goes
// straight into the title it is given (the page gives it a copy of the device's title and takes
// the choices back on OK); the device writes it into the task's locator.

#include "platform/com/ComPtr.h"
#include "platform/graph/GraphInterfaces.h"
#include "ui/CBaseDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace vidlume {

class CPreviewPlayer;
class CSelectionSlider;
class CTitleInfo;
class CVideoDVDSrcDev;
class CVideoPreview;

class CTitlePropertiesDlg final : public CBaseDialog {
    Q_OBJECT
public:
    CTitlePropertiesDlg(CVideoDVDSrcDev* device, CTitleInfo* title, QWidget* parent = nullptr);
    ~CTitlePropertiesDlg() override;

    QComboBox* GetAudioBox() const { return m_audio; }
    QComboBox* GetSubtitleBox() const { return m_subtitles; }
    CSelectionSlider* GetSlider() const { return m_slider; }
    QPushButton* GetPlayButton() const { return m_play; }
    CPreviewPlayer* GetPlayer() const { return m_player; }
    CVideoPreview* GetPreview() const { return m_preview; }
    // Whether the preview could be built; without it the dialog closes as soon as it is shown.
    bool HasPreview() const { return m_hasPreview; }

    void OnAudioChanged(int index);
    void OnSubtitlesChanged(int index);
    void OnPlay();
    void OnSliderMoved(int value);
    // Set the shown picture's position as the start or the stop. A start at or after the stop,
    // or a stop at or before the start, is refused, and the dialog says why.
    void OnSetStart();
    void OnSetStop();
    // Forgets the start and the stop: the whole title converts.
    void OnClear();
    void OnSliderReleased();

    QLabel* GetStartText() const { return m_startText; }
    QLabel* GetStopText() const { return m_stopText; }
    QLabel* GetMessage() const { return m_message; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool BuildPreview();
    void OnTimer();
    void ShowPlayText(bool playing);
    void ShowPositions();
    REFERENCE_TIME Duration() const;
    int SliderValue(REFERENCE_TIME position) const;

    CVideoDVDSrcDev* m_device;
    CTitleInfo* m_title;
    QComboBox* m_audio = nullptr;
    QComboBox* m_subtitles = nullptr;
    CVideoPreview* m_preview = nullptr;
    QPushButton* m_setStart = nullptr;
    QPushButton* m_setStop = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_startText = nullptr;
    QLabel* m_stopText = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_play = nullptr;
    CSelectionSlider* m_slider = nullptr;
    QTimer* m_timer = nullptr;
    CPreviewPlayer* m_player = nullptr;
    ComPtr<IGraphBuilder> m_graph;
    bool m_hasPreview = false;
};

} // namespace vidlume
