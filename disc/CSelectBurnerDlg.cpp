#include "CSelectBurnerDlg.h"

#include "disc/DiscCommands.h"
#include "res/CStringTable.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vidlume {

namespace {
    constexpr unsigned IDD_SELECT_BURNER = 379;
    constexpr int IDC_DRIVES = 1033;
}

CSelectBurnerDlg::CSelectBurnerDlg(ComPtr<IBurnEngine> engine, QWidget* parent)
    : CBaseDialog(parent)
    , m_engine(std::move(engine))
{
    setWindowTitle(CStringTable::DialogText(IDD_SELECT_BURNER, 0));
    m_drives = new QComboBox;
    m_drives->setObjectName(QString::number(IDC_DRIVES));
    m_drives->addItems(GetBurnerNames(m_engine.Get()));
    m_drives->setCurrentIndex(m_drives->count() > 0 ? 0 : -1);
    m_drives->setMinimumContentsLength(32);

    m_ok = new QPushButton(CStringTable::DialogLabel(IDD_SELECT_BURNER, 1));
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    // Without a burner there is nothing to choose.
    m_ok->setEnabled(m_drives->count() > 0);
    auto* cancel = new QPushButton(CStringTable::DialogLabel(IDD_SELECT_BURNER, 2));
    cancel->setObjectName(QStringLiteral("2"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(CStringTable::DialogLabel(IDD_SELECT_BURNER, 0)));
    layout->addWidget(m_drives);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CSelectBurnerDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSelectBurnerDlg::reject);
}

CSelectBurnerDlg::~CSelectBurnerDlg() = default;

void CSelectBurnerDlg::accept()
{
    if (m_drives->count() == 0)
        return;
    m_drive = m_drives->currentText().left(2);
    CBaseDialog::accept();
}

} // namespace vidlume
