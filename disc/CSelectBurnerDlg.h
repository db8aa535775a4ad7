#pragma once
// Asks which burner drive to burn with: the engine's burner names in a box, the first chosen.

#include "platform/com/ComPtr.h"
#include "platform/disc/IBurnEngine.h"
#include "ui/CBaseDialog.h"

class QComboBox;
class QPushButton;

namespace vidlume {

class CSelectBurnerDlg final : public CBaseDialog {
    Q_OBJECT
public:
    CSelectBurnerDlg(ComPtr<IBurnEngine> engine, QWidget* parent = nullptr);
    ~CSelectBurnerDlg() override;

    // After OK: the chosen drive, the first two characters of its name ("E:").
    const QString& GetDrive() const { return m_drive; }
    QComboBox* GetDriveBox() const { return m_drives; }

    void accept() override;

private:
    ComPtr<IBurnEngine> m_engine;
    QString m_drive;
    QComboBox* m_drives;
    QPushButton* m_ok;
};

} // namespace vidlume
