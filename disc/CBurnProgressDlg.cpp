#include "CBurnProgressDlg.h"

#include "platform/errors/ErrorReporting.h"
#include "res/CStringTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr unsigned IDD_BURN_PROGRESS = 350;
    constexpr int IDC_TOTAL = 1036, IDC_STEP = 1037, IDC_STEP_TEXT = 1038;
    constexpr int kTimerMs = 100;

    QProgressBar* MakeBar(int id)
    {
        auto* bar = new QProgressBar;
        bar->setObjectName(QString::number(id));
        bar->setRange(0, 100);
        bar->setValue(0);
        return bar;
    }

    int Percent(float fraction)
    {
        return std::clamp(int(fraction * 100), 0, 100);
    }
} // namespace

CBurnProgressDlg::CBurnProgressDlg(ComPtr<IBurnEngine> engine, QWidget* parent)
    : CBaseDialog(parent)
    , m_engine(std::move(engine))
{
    setWindowTitle(CStringTable::DialogText(IDD_BURN_PROGRESS, 0));
    m_total = MakeBar(IDC_TOTAL);
    m_step = MakeBar(IDC_STEP);
    m_stepText = new QLabel;
    m_stepText->setObjectName(QString::number(IDC_STEP_TEXT));
    auto* abort = new QPushButton(CStringTable::DialogText(IDD_BURN_PROGRESS, 2));
    abort->setObjectName(QStringLiteral("2"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(abort);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(CStringTable::DialogLabel(IDD_BURN_PROGRESS, 0)));
    layout->addWidget(m_total);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(CStringTable::DialogLabel(IDD_BURN_PROGRESS, 1)));
    layout->addWidget(m_step);
    layout->addWidget(m_stepText);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(abort, &QPushButton::clicked, this, &CBurnProgressDlg::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, &CBurnProgressDlg::OnTimer);
    m_timer->start();
}

CBurnProgressDlg::~CBurnProgressDlg() = default;

void CBurnProgressDlg::OnTimer()
{
    float total = 0, current = 0;
    QString text;
    bool finished = false;
    if (FAILED(m_engine->QueryBurnProgress(&total, &current, &text, &finished)))
        return;
    m_total->setValue(Percent(total));
    m_step->setValue(Percent(current));
    m_stepText->setText(text);
    if (!finished)
        return;
    m_timer->stop();
    bool failed = true;
    QString error;
    if (FAILED(m_engine->QueryBurnResult(&failed, &error)))
        failed = true;
    m_success = !failed;
    if (failed)
        ShowError(error.isEmpty() ? QStringLiteral("The burn failed.") : error, true);
    accept();
}

void CBurnProgressDlg::reject()
{
    m_timer->stop();
    m_engine->AbortBurn();
    CBaseDialog::reject();
}

} // namespace vidlume
