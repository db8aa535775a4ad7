#pragma once
// The progress of a burn the engine has started: the whole burn and its current step, polled
// every 100 ms until the engine reports it finished. A failed burn's reason is shown as the
// engine words it. "Abort" stops the burn and ends the dialog at once.

#include "platform/com/ComPtr.h"
#include "platform/disc/IBurnEngine.h"
#include "ui/CBaseDialog.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace vidlume {

class CBurnProgressDlg final : public CBaseDialog {
    Q_OBJECT
public:
    CBurnProgressDlg(ComPtr<IBurnEngine> engine, QWidget* parent = nullptr);
    ~CBurnProgressDlg() override;

    // Once the dialog has ended: whether the burn finished without failing.
    bool GetSuccess() const { return m_success; }

    // One tick of the timer (public so that the burn can be followed step by step).
    void OnTimer();
    // "Abort": stops the burn and ends the dialog.
    void reject() override;

    QProgressBar* GetTotalBar() const { return m_total; }
    QProgressBar* GetStepBar() const { return m_step; }
    QLabel* GetStepText() const { return m_stepText; }

private:
    ComPtr<IBurnEngine> m_engine;
    QProgressBar* m_total;
    QProgressBar* m_step;
    QLabel* m_stepText;
    QTimer* m_timer;
    bool m_success = false;
};

} // namespace vidlume
