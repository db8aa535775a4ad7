#pragma once
// "Setup Wizard": which portable devices the user has and which television standard they use.
// The answers live in the settings section "Devices": one integer per device row under the row's
// value name (1 = present, the default; 0 = not), and "Video System" = "PAL" or "NTSC". The view
// shows a device's tab only when the integer named after the device is not 0, so the iPod and
// iPhone rows decide whether those targets are offered.

#include "ui/CBaseDialog.h"

class QRadioButton;

namespace vidlume {

class CMediaListCtrl;

class CSetupWizard final : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 364;
    // The rows in order: row i is checked when the integer named ValueName(i) is not 0.
    static constexpr int kRowCount = 4;
    static QString ValueName(int row);

    // Reads the rows' marks and the video system from the settings. The parent only places the
    // dialog; the wizard has no other owner.
    explicit CSetupWizard(QWidget* parent = nullptr);

    // OK: writes every row's mark as 1 or 0 and the video system, then closes. Cancel (reject)
    // writes nothing.
    void accept() override;

    CMediaListCtrl* GetDeviceList() const { return m_list; }
    QRadioButton* GetPalButton() const { return m_pal; }
    QRadioButton* GetNtscButton() const { return m_ntsc; }

private:
    CMediaListCtrl* m_list;
    QRadioButton* m_pal;
    QRadioButton* m_ntsc;
};

} // namespace vidlume
