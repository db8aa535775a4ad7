#pragma once
// The slide show's two dialogs: the properties of one slide (its duration in whole seconds), and
// the preview that plays the rendered show, picture and sound, until Stop.

#include "platform/com/ComPtr.h"
#include "platform/graph/GraphInterfaces.h"
#include "ui/CBaseDialog.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vidlume {

class CPreviewPlayer;
class CVideoPreview;
struct CSlideInfo;

class CSlidePropertiesDlg final : public CBaseDialog {
    Q_OBJECT
public:
    explicit CSlidePropertiesDlg(CSlideInfo* slide, QWidget* parent = nullptr);

    // What the box holds as a duration in seconds, to a tenth ("2.5" or "2,5"): its number, at
    // least 1 (text that is no number is 1); the arrows stop at 100, a number typed above that is
    // taken as it is (up to a day).
    static double ReadSeconds(const QString& text);
    // The box's text for a duration: whole seconds as "5", others to a tenth, "2.5".
    static QString ShowSeconds(double seconds);
    // OK stores what the box holds; with the box as it was opened (the stored duration to a
    // tenth, at least 1), the stored duration stays as it is, hundredths and all.

    QLineEdit* GetEdit() const { return m_edit; }
    void accept() override;

private:
    void Step(int by);

    CSlideInfo* m_slide;
    QLineEdit* m_edit = nullptr;
    QString m_shown; // what the box held when the dialog opened
};

class CSlideShowDlg final : public CBaseDialog {
    Q_OBJECT
public:
    // Plays the graph's two pins (the sound one may be null) from the start once shown.
    CSlideShowDlg(IGraphBuilder* graph, IPin* video, IPin* audio, QWidget* parent = nullptr);
    ~CSlideShowDlg() override;

    CPreviewPlayer* GetPlayer() const { return m_player; }
    CVideoPreview* GetPreview() const { return m_preview; }
    // What opening the graph for playing gave.
    HRESULT GetOpenResult() const { return m_opened; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    ComPtr<IGraphBuilder> m_graph;
    CVideoPreview* m_preview = nullptr;
    CPreviewPlayer* m_player = nullptr;
    HRESULT m_opened = E_FAIL;
};

} // namespace vidlume
