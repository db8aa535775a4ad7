/*
 * Lays out the About box or the splash window from one picture, a version label and a web link,
 * choosing positions by whether the template is IDD_ABOUT. Any other id gets the splash layout,
 * while paintEvent draws the border only for IDD_SPLASH. Closing on a timer goes through
 * timerEvent, which ends the window with reject. VersionText and DisplayedAddress are static
 * helpers that supply the label and link texts.
 */
#include "CSplashScreen.h"

#include "res/CStringTable.h"
#include "ui/CHyperLink.h"
#include "ui/DialogUnits.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>

namespace vidlume {

namespace {
    constexpr unsigned IDB_PICTURE = 346, IDS_VERSION = 230, IDS_WEB_ADDRESS = 403;
    constexpr int IDC_VERSION = 1087, IDC_LINK = 1141, IDOK_BUTTON = 1;
    // Both templates, and the picture over each, in dialog units.
    constexpr int kTemplateWidth = 267, kTemplateHeight = 185;
    // Colour of the one-pixel outline that only the splash form draws.
    const QColor kBorderColour(64, 64, 64);
} // namespace

CSplashScreen::CSplashScreen(unsigned templateId, QWidget* parent) : CBaseDialog(parent), m_template(templateId)
{
    const bool about = templateId == IDD_ABOUT;
    if (about)
        setWindowTitle(CStringTable::DialogText(IDD_ABOUT, 0));
    else // a pop-up with a thin border and no caption, above the main window that is built meanwhile
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_picture.LoadFromResource(IDB_PICTURE);
    // Returns the pixel rectangle rather than placing a control, so the same conversion serves
    // both templates' geometries and the fixed size.
    const auto place = [this](int x, int y, int width, int height) { return DialogToPixels(font(), x, y, width, height); };

    // The texts stand on the picture: no background of their own, black.
    m_version = new QLabel(this);
    m_version->setObjectName(QString::number(IDC_VERSION));
    m_version->setWordWrap(true);
    m_version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette black = m_version->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_version->setPalette(black);
    // The two templates put the version text at slightly different places and heights, so each
    // form has its own rectangle.
    m_version->setGeometry(about ? place(10, 126, 169, 37) : place(10, 130, 169, 39));
    m_version->setText(VersionText());

    m_link = new CHyperLink(this);
    m_link->setObjectName(QString::number(IDC_LINK));
    m_link->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_link->setGeometry(about ? place(64, 170, 197, 8) : place(7, 171, 253, 8));
    const QString address = CStringTable::LoadString(IDS_WEB_ADDRESS);
    // The link shows the address without its protocol prefix but still opens the full address from
    // the string table.
    m_link->setText(DisplayedAddress(address));
    m_link->SetURL(address);

    if (about) {
        auto* ok = new QPushButton(CStringTable::DialogLabel(IDD_ABOUT, 0), this);
        ok->setObjectName(QString::number(IDOK_BUTTON));
        ok->setDefault(true);
        ok->setGeometry(place(10, 165, 50, 14));
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    setFixedSize(place(0, 0, kTemplateWidth, kTemplateHeight).size() - QSize(1, 1));
}

void CSplashScreen::StartCloseTimer(int milliseconds)
{
    m_closeTimer.start(milliseconds, this);
}

void CSplashScreen::timerEvent(QTimerEvent* event)
{
    // Timers other than the close timer go to the base class, so only m_closeTimer can close the
    // window.
    if (event->timerId() != m_closeTimer.timerId()) {
        CBaseDialog::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped; stopping it first makes the close happen once.
    m_closeTimer.stop();
    reject();
}

QString CSplashScreen::VersionText()
{
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    // Example: version "2.1" gives 2, 1, 0, 0; a fifth part is ignored, and a part that is not a
    // number reads as 0.
    int numbers[4] = {};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        numbers[i] = parts[i].toInt();
    return CStringTable::ReplaceAppName(CStringTable::Format(IDS_VERSION, numbers[0], numbers[1], numbers[2], numbers[3]));
}

QString CSplashScreen::DisplayedAddress(const QString& address)
{
    QString shown = address;
    for (const char* prefix : { "http://", "https://" })
        shown.remove(QLatin1String(prefix));
    return shown;
}

void CSplashScreen::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    // The picture is scaled from its full size into the whole template rectangle, which is one
    // pixel wider and taller than the fixed window, so its last column and row fall outside.
    const QRect picture = DialogToPixels(font(), 0, 0, kTemplateWidth, kTemplateHeight);
    m_picture.Draw(dc, 255, picture, QRect(QPoint(0, 0), m_picture.GetSize()));
    if (m_template == IDD_SPLASH) {
        dc.setPen(kBorderColour);
        dc.setBrush(Qt::NoBrush);
        // Shrunk by one pixel on the right and bottom so the outline's edges land on the widget's
        // last pixels instead of past them.
        dc.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace vidlume
