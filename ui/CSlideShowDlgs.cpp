/*
 * Two dialogs for the slide show. The properties dialog edits one slide's duration in a line edit
 * with arrow buttons; ReadSeconds and ShowSeconds parse and print the value in tenths of a second.
 * It writes the value back to the slide only when the text differs from what it first showed. The
 * show dialog opens a CPreviewPlayer on the given graph while it is being built, starts playing
 * when shown if opening succeeded, and closes the player when the dialog finishes or is destroyed.
 */
#include "CSlideShowDlgs.h"

#include "devices/CSlideShowSrcDev.h"
#include "res/CStringTable.h"
#include "ui/CAlphaBitmap.h"
#include "ui/CPreviewPlayer.h"
#include "ui/CVideoPreview.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vidlume {

namespace {
    constexpr unsigned IDD_SLIDE_PROPERTIES = 392, IDD_SLIDE_SHOW = 391;
    constexpr int IDC_DURATION = 1112, IDC_SPIN = 1113, IDC_FRAME = 1082, IDC_STOP = 1110;
    constexpr unsigned IDB_STOP = 390;
    constexpr int kLowest = 1, kHighest = 100, kLongest = 86400;

    // Gives the control its numeric id as its object name and returns it, so creating and naming
    // fit in one expression.
    template <class Control>
    Control* Named(Control* control, int id)
    {
        control->setObjectName(QString::number(id));
        return control;
    }

    // Arrow keys in the box step its number as the arrows beside it do.
    class CDurationEdit final : public QLineEdit {
    public:
        // Set by the owner; while it is unset, arrow keys fall through to the normal line edit
        // handling.
        std::function<void(int)> step;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && step) {
                step(event->key() == Qt::Key_Up ? 1 : -1);
                return;
            }
            QLineEdit::keyPressEvent(event);
        }
    };
} // namespace

CSlidePropertiesDlg::CSlidePropertiesDlg(CSlideInfo* slide, QWidget* parent) : CBaseDialog(parent), m_slide(slide)
{
    setWindowTitle(CStringTable::DialogText(IDD_SLIDE_PROPERTIES, 0));
    auto* edit = Named(new CDurationEdit, IDC_DURATION);
    edit->step = [this](int by) { Step(by); };
    m_edit = edit;
    m_edit->setAlignment(Qt::AlignRight);
    // The arrows: one up, one down, beside the box.
    auto* up = Named(new QToolButton, IDC_SPIN);
    up->setArrowType(Qt::UpArrow);
    up->setAutoRepeat(true);
    auto* down = new QToolButton;
    down->setArrowType(Qt::DownArrow);
    down->setAutoRepeat(true);
    // Auto-repeat on both buttons makes a held arrow keep stepping.
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });

    auto* ok = new QPushButton(CStringTable::DialogLabel(IDD_SLIDE_PROPERTIES, 2));
    ok->setDefault(true);
    auto* cancel = new QPushButton(CStringTable::DialogLabel(IDD_SLIDE_PROPERTIES, 3));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(CStringTable::DialogLabel(IDD_SLIDE_PROPERTIES, 0)));
    row->addWidget(m_edit, 1);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(up);
    arrows->addWidget(down);
    row->addLayout(arrows);
    row->addWidget(new QLabel(CStringTable::DialogLabel(IDD_SLIDE_PROPERTIES, 1)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    // The duration to a tenth, as a typed value would be kept (250 stays 250: the arrows' range
    // bounds only the arrows).
    const double stored = std::isfinite(slide->duration) ? double(slide->duration) : kLowest;
    // Example: a stored 2.46 shows as "2.5" and a non-finite one as "1"; the clamp is to the typed
    // range, not the arrows' range.
    m_shown = ShowSeconds(std::clamp<double>(stored, kLowest, kLongest));
    m_edit->setText(m_shown);
}

double CSlidePropertiesDlg::ReadSeconds(const QString& text)
{
    // The leading number counts, as a C conversion takes it: "12s" is 12, "abc" is nothing. A
    // decimal point or comma brings tenths; what follows the tenths is rounded into them.
    const QString t = text.trimmed();
    qsizetype i = 0;
    int sign = 1;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        sign = t[i++] == QLatin1Char('-') ? -1 : 1;
    const qsizetype first = i;
    // At most nine digits are taken, so multiplying by ten stays well inside 64 bits; further
    // digits end the number.
    while (i < t.size() && t[i].isDigit() && i - first < 9)
        ++i;
    const qsizetype whole = i - first;
    qint64 tenths = whole > 0 ? t.mid(first, whole).toLongLong() * 10 : 0;
    // Only the first decimal digit counts, and the second rounds it: "2.96" reads 29 tenths plus
    // one, so 3.0, and a third digit is ignored. ".5" still reads 0.5, which the clamp raises to
    // 1.
    if (i < t.size() && (t[i] == QLatin1Char('.') || t[i] == QLatin1Char(',')) && i + 1 < t.size() && t[i + 1].isDigit()) {
        tenths += t[i + 1].digitValue();
        if (i + 2 < t.size() && t[i + 2].isDigit() && t[i + 2].digitValue() >= 5)
            ++tenths;
    } else if (whole == 0) {
        // Reached with no whole digits and no decimal digit: "abc" or "-" reads 0, which the clamp
        // raises to 1.
        tenths = 0;
    }
    // Negative numbers also end at the lowest value, because the clamp comes after the sign is
    // applied.
    return std::clamp(double(sign * tenths) / 10.0, double(kLowest), double(kLongest));
}

QString CSlidePropertiesDlg::ShowSeconds(double seconds)
{
    // Rounding to a whole number of tenths first makes 4.99 print as "5" and 2.46 as "2.5".
    const qint64 tenths = std::llround(seconds * 10);
    return tenths % 10 == 0 ? QString::number(tenths / 10) : QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

void CSlidePropertiesDlg::Step(int by)
{
    // The current number is pulled into the arrows' range before stepping: a typed 250 steps down
    // to 99, and stepping up leaves it at 100.
    const double now = std::clamp<double>(ReadSeconds(m_edit->text()), kLowest, kHighest);
    m_edit->setText(ShowSeconds(std::clamp<double>(now + by, kLowest, kHighest)));
    // Selected so that digits typed next replace the value.
    m_edit->selectAll();
}

void CSlidePropertiesDlg::accept()
{
    // Untouched, the box holds a rounding of the duration, not a new one.
    if (m_edit->text() != m_shown)
        m_slide->duration = float(ReadSeconds(m_edit->text()));
    CBaseDialog::accept();
}

CSlideShowDlg::CSlideShowDlg(IGraphBuilder* graph, IPin* video, IPin* audio, QWidget* parent) : CBaseDialog(parent), m_graph(graph)
{
    setWindowTitle(CStringTable::DialogText(IDD_SLIDE_SHOW, 0));
    m_preview = Named(new CVideoPreview, IDC_FRAME);
    // The frame of the show's shape (720 x 576 shown at 4:3).
    m_preview->setMinimumSize(480, 360);
    auto* stop = Named(new QPushButton(CStringTable::DialogText(IDD_SLIDE_SHOW, IDC_STOP)), IDC_STOP);
    CAlphaBitmap picture;
    // Without the resource the button keeps only its text.
    if (picture.LoadFromResource(IDB_STOP))
        stop->setIcon(QIcon(QPixmap::fromImage(picture.GetImage())));
    // Stop is the default button and accepts, so Enter also ends the show.
    stop->setDefault(true);
    connect(stop, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_preview, 1);
    layout->addLayout(buttons);

    m_player = new CPreviewPlayer(m_preview, this);
    // A null graph is recorded as E_POINTER without calling Open, and showEvent then plays
    // nothing.
    m_opened = m_graph ? m_player->Open(m_graph.Get(), video, audio) : E_POINTER;
}

CSlideShowDlg::~CSlideShowDlg()
{
    // The player is also closed in done; this call covers a dialog destroyed without finishing.
    m_player->Close();
}

void CSlideShowDlg::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // Only a successful open plays, and a dialog shown again while it is already playing is left
    // as it is.
    if (SUCCEEDED(m_opened) && !m_player->IsPlaying())
        m_player->Play();
}

void CSlideShowDlg::done(int result)
{
    // The graph stops with the window: nothing plays on behind it.
    m_player->Close();
    CBaseDialog::done(result);
}

} // namespace vidlume
