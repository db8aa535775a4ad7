/*
 * Builds the setup dialog at fixed dialog-unit positions, fills its device list from kRows with
 * each row's check read from the "Devices" settings, and checks PAL or NTSC from "Video System".
 * Each kRows entry gives a row's picture resource, label string and value-name string, and
 * ValueName turns a row index into that name. The constructor and accept both go through
 * ValueName, so a row is read and written under the same key. accept stores the marks and the
 * standard before it lets the base class close the dialog.
 */
#include "CSetupWizard.h"

#include "platform/settings/CSettingsStore.h"
#include "res/CStringTable.h"
#include "ui/CAlphaBitmap.h"
#include "ui/CMediaListCtrl.h"
#include "ui/DialogUnits.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr int IDC_DEVICES = 1033, IDC_PAL = 1061, IDC_NTSC = 1062, IDOK_BUTTON = 1, IDCANCEL_BUTTON = 2;
    constexpr int kTemplateWidth = 309, kTemplateHeight = 302;

    struct Row {
        unsigned bitmap;
        unsigned text;
        unsigned valueName;
    };
    // Position matters: the constructor adds entry i as the i-th list row and accept reads it back
    // with GetCheck(i), so reordering entries changes which setting each row stands for.
    constexpr Row kRows[CSetupWizard::kRowCount] = {
        { 340, 247, 220 }, // Sony PSP
        { 319, 249, 245 }, // Apple iPod
        { 371, 250, 261 }, // Apple iPhone
        { 320, 251, 246 }, // Cell Phone
    };

    QString Section() { return QStringLiteral("Devices"); }
    QString VideoSystem() { return QStringLiteral("Video System"); }
} // namespace

QString CSetupWizard::ValueName(int row)
{
    // An index outside 0..kRowCount-1, such as -1 or 4, gives an empty QString instead of reading
    // past kRows.
    return row >= 0 && row < kRowCount ? CStringTable::LoadString(kRows[row].valueName) : QString();
}

CSetupWizard::CSetupWizard(QWidget* parent) : CBaseDialog(parent)
{
    setWindowTitle(CStringTable::DialogText(IDD, 0));
    // Converts template coordinates to pixels with the dialog's current font, so the controls and
    // the fixed size below scale together.
    const auto place = [this](QWidget* control, int x, int y, int width, int height) {
        control->setGeometry(DialogToPixels(font(), x, y, width, height));
    };

    auto* welcome = new QLabel(CStringTable::DialogLabel(IDD, 0), this);
    welcome->setWordWrap(true);
    welcome->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(welcome, 7, 7, 295, 31);

    m_list = new CMediaListCtrl(this);
    m_list->setObjectName(QString::number(IDC_DEVICES));
    m_list->Attach();
    place(m_list, 7, 40, 295, 184);

    auto* heading = new QLabel(CStringTable::DialogLabel(IDD, 1), this);
    place(heading, 7, 229, 295, 8);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    place(line, 7, 241, 295, 1);
    // An etched line needs its two pixels whatever the font.
    line->resize(line->width(), std::max(line->height(), 2));

    m_pal = new QRadioButton(CStringTable::DialogText(IDD, IDC_PAL), this);
    m_pal->setObjectName(QString::number(IDC_PAL));
    place(m_pal, 16, 248, 275, 10);
    m_ntsc = new QRadioButton(CStringTable::DialogText(IDD, IDC_NTSC), this);
    m_ntsc->setObjectName(QString::number(IDC_NTSC));
    place(m_ntsc, 16, 259, 275, 10);

    auto* ok = new QPushButton(CStringTable::DialogText(IDD, IDOK_BUTTON), this);
    ok->setObjectName(QString::number(IDOK_BUTTON));
    ok->setDefault(true);
    place(ok, 197, 281, 50, 14);
    auto* cancel = new QPushButton(CStringTable::DialogText(IDD, IDCANCEL_BUTTON), this);
    cancel->setObjectName(QString::number(IDCANCEL_BUTTON));
    place(cancel, 252, 281, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CSetupWizard::accept);
    connect(cancel, &QPushButton::clicked, this, &CSetupWizard::reject);
    // The whole template, 309 by 302 units, through the same conversion, so every control placed
    // above lies inside the fixed window.
    setFixedSize(DialogToPixels(font(), 0, 0, kTemplateWidth, kTemplateHeight).size());

    for (int i = 0; i < kRowCount; ++i) {
        CAlphaBitmap picture;
        picture.LoadFromResource(kRows[i].bitmap);
        const int row = m_list->AddItem(picture.GetImage(), i, CStringTable::LoadString(kRows[i].text), true);
        // A value that was never stored reads as 1, so on a first run every device is checked; any
        // non-zero value counts as checked.
        m_list->SetCheck(row, CSettingsStore::GetProfileInt(Section(), ValueName(i), 1) != 0);
    }
    // The match ignores case, so "ntsc" also picks NTSC; any other text, or a missing value (read
    // as "PAL"), picks PAL, and exactly one button starts checked.
    const bool ntsc = CSettingsStore::GetProfileString(Section(), VideoSystem(), QStringLiteral("PAL")).compare(QLatin1String("NTSC"), Qt::CaseInsensitive) == 0;
    (ntsc ? m_ntsc : m_pal)->setChecked(true);
}

void CSetupWizard::accept()
{
    // Each row is written as 0 or 1, so a row the user cleared is stored and never falls back to
    // the default 1 later.
    for (int i = 0; i < kRowCount; ++i)
        CSettingsStore::WriteProfileInt(Section(), ValueName(i), m_list->GetCheck(i) ? 1 : 0);
    // Only the PAL button is tested: NTSC is written whenever PAL is not checked.
    CSettingsStore::WriteProfileString(Section(), VideoSystem(), m_pal->isChecked() ? QStringLiteral("PAL") : QStringLiteral("NTSC"));
    CBaseDialog::accept();
}

} // namespace vidlume
