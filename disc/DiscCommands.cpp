#include "DiscCommands.h"

#include "devices/CBurnerDevice.h"
#include "disc/CBurnProgressDlg.h"
#include "disc/CCopyDiscDlg.h"
#include "disc/CSelectBurnerDlg.h"
#include "platform/disc/DiscImageFormat.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/graph/GraphInterfaces.h"
#include "res/CStringTable.h"
#include "ui/CSlideShowSrcPage.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vidlume {

namespace {
    constexpr unsigned IDS_ISO_FILTER = 283, IDS_ISO_BURNED = 297;
}

void CopyVideoDvd(CVideoDVDSrcDev* dvd, CBurnerDevice* burner, QWidget* parent)
{
    if (!dvd || !burner || !burner->IsAvailable())
        return;
    CCopyDiscDlg dialog(dvd, burner, parent);
    dialog.exec();
}

QString ChooseIsoImage(QWidget* parent, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

void BurnIsoImage(CBurnerDevice* burner, QWidget* parent, const IsoImageChooser& choose)
{
    if (!burner || !burner->IsAvailable() || !choose)
        return;
    const QString image = choose(CSlideShowSrcPage::MakeFilter(CStringTable::Text(IDS_ISO_FILTER)));
    if (image.isEmpty())
        return;
    // Any file may be named .iso; only an image of a data disc is worth a blank one.
    QString notImage;
    if (ReadDiscImageFormat(image, &notImage) == DiscImageFormat::None) {
        ShowError(notImage, true);
        return;
    }
    ComPtr<IBurnEngine> engine = burner->GetEngine();
    CSelectBurnerDlg select(engine, parent);
    if (select.exec() != QDialog::Accepted)
        return;
    const QString conflict = burner->CheckBurnTarget(select.GetDrive(), { image });
    if (!conflict.isEmpty()) {
        ShowError(conflict, true);
        return;
    }
    const HRESULT hr = engine->BurnIsoImage(image, select.GetDrive());
    if (FAILED(hr)) {
        ShowError(DescribeBurnStartError(select.GetDrive(), hr), true);
        return;
    }
    CBurnProgressDlg progress(engine, parent);
    progress.exec();
    if (progress.GetSuccess())
        QMessageBox::information(parent, CStringTable::AppName(), CStringTable::Text(IDS_ISO_BURNED));
}

QStringList GetBurnerNames(IBurnEngine* engine)
{
    QStringList names;
    uint16_t count = 0;
    if (!engine || FAILED(engine->GetBurnerCount(&count)))
        return names;
    for (uint16_t i = 0; i < count; ++i) {
        QString name;
        if (SUCCEEDED(engine->GetBurnerName(i, &name)))
            names << name;
    }
    return names;
}

QString DescribeBurnStartError(const QString& drive, HRESULT hr)
{
    if (hr == VFW_E_WRONG_STATE)
        return QStringLiteral("The burner is still busy with another burn. Try again once it has finished.");
    if (hr == kErrorBurnOntoSource)
        return QStringLiteral("The burn cannot start: drive %1 writes into what is to be burnt, which the burn would destroy. Choose another burner drive.").arg(drive);
    if (hr == E_INVALIDARG)
        return QStringLiteral("The burn cannot start: the drive %1 or what is to be burnt is not there.").arg(drive);
    return QStringLiteral("The burn cannot start on the drive %1 (error %2).").arg(drive, QString::fromStdString(HResultToString(hr)));
}

} // namespace vidlume
